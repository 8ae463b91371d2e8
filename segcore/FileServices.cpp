#include "segcore/FileServices.h"

#include "segcore/Durability.h"
#include "segcore/EventPump.h"
#include "segcore/FirstError.h"
#include "segcore/RuntimeFailure.h"
#include "segcore/SystemCalls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace segcore {
namespace {

// Every open is made so that it never blocks (a FIFO would wait for its other end) and never
// takes a terminal.
int OpenFlags(int flags) {
    return flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}

[[noreturn]] void Fail(const std::string& what, int error) {
    throw RuntimeFailure(what + ": " + std::strerror(error));
}
[[noreturn]] void Fail(const std::string& what) {
    throw RuntimeFailure(what);
}

const char* CheckedPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        Fail("path holds a NUL byte");
    }
    return path.c_str();
}

bool MeansMissing(int error) {
    return error == ENOENT || error == ENOTDIR || error == EACCES;
}

std::int32_t LengthOf(const struct stat& info) {
    if (info.st_size > INT32_MAX) {
        Fail("file longer than 2147483647 bytes");
    }
    return static_cast<std::int32_t>(info.st_size);
}

// --- The file table ------------------------------------------------------------------------

// Bytes move between the kernel and the program in blocks, whatever the chunk size of the
// caller: few system calls, yet small enough to stay in the processor's cache. Measured best:
// reads of 64 KiB, writes of 256 KiB (larger reads and smaller writes were slower).
constexpr std::size_t ReadBlock = std::size_t{64} << 10;
constexpr std::size_t WriteBlock = std::size_t{256} << 10;
constexpr std::size_t BufferBytes = std::max(ReadBlock, WriteBlock);
// The second buffer starts off a page boundary from the first, so that copies between them do
// not contend for the same cache sets.
constexpr std::size_t Stagger = 2112;

// Closing: the last close of an operation holds its number while what it vouches for is made
// durable, so that an operation started meanwhile finds the number taken.
enum class Mode { Closed, Reading, Writing, Closing };

struct OpenFile {
    int fd = -1;
    Mode mode = Mode::Closed;
    std::byte* buffer = nullptr; // one block per number, for the program's life
    std::size_t begin = 0;       // reading: unread bytes are [begin, end)
    std::size_t end = 0;         // writing: pending bytes are [0, end)
    dev_t device = 0;            // what was opened, to tell one file under two numbers
    ino_t inode = 0;
    WritebackState writeback; // writing
    off_t reserved = 0;       // writing: blocks reserved up to here
    std::string folder;       // writing: whose entry must reach the disk too
    // Closed by the close-all of an operation started inside this one's pump: what its own
    // close is to report then.
    bool orphaned = false;
    int orphanError = 0;
};

// The program's two file numbers, their buffers, and what makes their writing durable.
class FileTable {
public:
    FileTable() {
        files_[0].buffer = storage_;
        files_[1].buffer = storage_ + BufferBytes + Stagger;
    }
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable() { CloseAll(); }

    OpenFile& Slot(FileNumber number) {
        intruded_ = false; // noted only when the close-all is the next call
        if (number != FirstFile && number != SecondFile) {
            Fail("bad file number");
        }
        return files_[static_cast<std::size_t>(number - 1)];
    }

    OpenFile& OpenSlot(FileNumber number, Mode mode) {
        OpenFile& file = Slot(number);
        if (file.mode != mode) {
            Fail("file number " + std::to_string(number) + " is not open for this");
        }
        return file;
    }

    bool Open(FileNumber number, const std::string& path, int flags, Mode mode);

    // Returns 0 or the errno of the write that failed; what was written is dropped from the
    // buffer.
    int Flush(OpenFile& file) noexcept {
        std::size_t written = 0;
        int error = 0;
        while (written < file.end) {
            const ssize_t n = system::Write(file.fd, file.buffer + written, file.end - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n == 0) {
                error = ENOSPC;
                break;
            } else if (errno != EINTR) {
                error = errno;
                break;
            }
        }
        file.end = 0;
        file.writeback.written += static_cast<off_t>(written);
        return error != 0 ? error : durability_.StartWriteBack(file.fd, file.writeback, false);
    }

    // Releases the number whatever happens; returns 0 or the first errno met. Blocks reserved
    // past what was written are given back. A written file that a close vouches for (`vouch`)
    // waits, still open, until it is durable (see Durability).
    int Release(OpenFile& file, bool vouch) noexcept {
        FirstError error;
        bool wait = false;
        if (file.mode == Mode::Writing) {
            error.Keep(Flush(file));
            if (file.reserved > file.writeback.written) {
                system::Ftruncate(file.fd, file.writeback.written);
            }
            if (error.Error() == 0 && vouch) {
                error.Keep(durability_.StartWriteBack(file.fd, file.writeback, true));
                wait = error.Error() == 0;
            }
        }
        const int fd = std::exchange(file.fd, -1);
        file.mode = Mode::Closed;
        file.begin = file.end = 0;
        if (wait) {
            durability_.Wait(fd, std::move(file.folder), file.writeback.written);
        } else if (fd >= 0) {
            durability_.Forget(fd);
            error.Check(system::Close(fd));
        }
        file.folder.clear();
        return error.Error();
    }

    // The close of an operation: what it vouches for is made durable, as a group while the
    // next files are written, and all that is left when the close leaves no number open; the
    // pump runs between the waits. A number closed already by the close-all of an operation
    // started inside this one's pump is closed without more: that close-all left what this
    // one wrote to be made durable here.
    void Close(FileNumber number, EventPump* pump) {
        OpenFile& file = Slot(number);
        int error = 0;
        if (file.mode == Mode::Reading || file.mode == Mode::Writing) {
            error = Release(file, true);
        } else if (file.orphaned) {
            error = std::exchange(file.orphanError, 0);
            file.orphaned = false;
        } else {
            Fail("file number " + std::to_string(number) + " is not open");
        }
        if (error != 0) {
            Fail("cannot close", error);
        }
        const bool last = std::all_of(files_.begin(), files_.end(), [](const OpenFile& f) {
            return f.mode != Mode::Reading && f.mode != Mode::Writing;
        });
        if (!last) {
            error = durability_.Progress(pump);
        } else {
            file.mode = Mode::Closing;
            struct Released {
                OpenFile& file;
                ~Released() {
                    file.mode = Mode::Closed;
                    file.orphaned = false;
                }
            } released{file};
            error = durability_.Drain(pump);
        }
        if (error != 0) {
            Fail("cannot make what was written durable", error);
        }
    }

    // What has failed is not waited for. Inside the pump of another operation that holds the
    // numbers (an open found its number taken), that operation's files are closed as its own
    // close would: what it wrote stays waiting to be made durable by its last close, which
    // also reports a failure met here.
    void CloseAll() noexcept {
        const bool inside = std::exchange(intruded_, false);
        for (OpenFile& file : files_) {
            if (file.mode == Mode::Reading || file.mode == Mode::Writing) {
                const int error = Release(file, inside);
                file.orphaned = inside;
                file.orphanError = inside ? error : 0;
            } else if (file.mode == Mode::Closing) {
                file.mode = Mode::Closed;
                file.orphaned = inside;
                file.orphanError = 0;
            } else if (!inside) {
                file.orphaned = false;
            }
        }
        if (!inside) {
            durability_.Abandon();
        }
    }

    // An open found its number held: another operation runs, inside whose pump this one was
    // started.
    void NoteIntruder() noexcept { intruded_ = true; }

private:
    std::array<OpenFile, 2> files_;
    Durability durability_;
    bool intruded_ = false;
    alignas(4096) std::byte storage_[2 * BufferBytes + Stagger];
};

FileTable& Table() {
    static FileTable table;
    return table;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Opens `number`; false when an exclusive create finds the name taken, a failure thrown for
// anything else. Whatever the name led to is judged once it is open, so a name swapped since
// any earlier look cannot slip past: only a regular file that is not open under the other
// number is taken, and only then is an existing file emptied for writing.
bool FileTable::Open(FileNumber number, const std::string& path, int flags, Mode mode) {
    OpenFile& file = Slot(number);
    if (file.mode != Mode::Closed) {
        NoteIntruder();
        Fail("file number " + std::to_string(number) + " is already open");
    }
    const int fd = system::Open(CheckedPath(path), OpenFlags(flags));
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST && (flags & O_EXCL) != 0) {
            return false;
        }
        Fail("cannot open " + path, error);
    }
    auto refuse = [fd](const std::string& what, int error) {
        system::Close(fd);
        if (error != 0) {
            Fail(what, error);
        }
        Fail(what);
    };
    struct stat info;
    if (system::Fstat(fd, &info) != 0) {
        refuse("cannot look up " + path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(path + " is not a regular file", 0);
    }
    for (const OpenFile& other : files_) {
        if (other.mode != Mode::Closed && other.device == info.st_dev &&
            other.inode == info.st_ino) {
            refuse(path + " is a file open already", 0);
        }
    }
    if (mode == Mode::Writing && info.st_size != 0 && system::Ftruncate(fd, 0) != 0) {
        refuse("cannot empty " + path, errno);
    }
    if (mode == Mode::Reading) {
        system::AdviseSequential(fd); // advice only: its failure changes nothing
    }
    file.fd = fd;
    file.mode = mode;
    file.begin = file.end = 0;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.writeback = {};
    file.reserved = 0;
    file.orphaned = false;
    file.orphanError = 0;
    if (mode == Mode::Writing) {
        file.folder = FolderOf(path);
    }
    return true;
}

} // namespace

// --- The services --------------------------------------------------------------------------

bool FileExists(const std::string& path) {
    struct stat info;
    if (system::Stat(CheckedPath(path), &info) == 0) {
        return S_ISREG(info.st_mode);
    }
    const int error = errno;
    if (MeansMissing(error)) {
        return false;
    }
    Fail("cannot look up " + path, error);
}

std::int32_t FileLength(const std::string& path) {
    struct stat info;
    if (system::Stat(CheckedPath(path), &info) != 0) {
        const int error = errno;
        Fail("cannot look up " + path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        Fail(path + " is not a regular file");
    }
    return LengthOf(info);
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat a;
    struct stat b;
    for (auto [path, info] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
        if (system::Stat(CheckedPath(*path), info) != 0) {
            const int error = errno;
            if (MeansMissing(error)) {
                return false;
            }
            Fail("cannot look up " + *path, error);
        }
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void OpenForReading(FileNumber number, const std::string& path) {
    Table().Open(number, path, O_RDONLY, Mode::Reading);
}

void OpenForWriting(FileNumber number, const std::string& path) {
    Table().Open(number, path, O_WRONLY | O_CREAT, Mode::Writing);
}

bool CreateForWriting(FileNumber number, const std::string& path) {
    return Table().Open(number, path, O_WRONLY | O_CREAT | O_EXCL, Mode::Writing);
}

std::int32_t OpenFileLength(FileNumber number) {
    OpenFile& file = Table().Slot(number);
    if (file.mode != Mode::Reading && file.mode != Mode::Writing) {
        Fail("file number " + std::to_string(number) + " is not open");
    }
    struct stat info;
    if (system::Fstat(file.fd, &info) != 0) {
        const int error = errno;
        Fail("cannot look up an open file", error);
    }
    return LengthOf(info);
}

void ReserveSpace(FileNumber number, std::int32_t length) {
    OpenFile& file = Table().OpenSlot(number, Mode::Writing);
    if (length > file.writeback.written && system::Reserve(file.fd, length) == 0) {
        file.reserved = length;
    }
}

void ReadExact(FileNumber number, std::span<std::byte> bytes) {
    OpenFile& file = Table().OpenSlot(number, Mode::Reading);
    while (!bytes.empty()) {
        if (file.begin == file.end) {
            const ssize_t n = system::Read(file.fd, file.buffer, ReadBlock);
            if (n < 0) {
                const int error = errno;
                if (error == EINTR) {
                    continue;
                }
                Fail("cannot read", error);
            }
            if (n == 0) {
                Fail("the file ended early");
            }
            file.begin = 0;
            file.end = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(bytes.size(), file.end - file.begin);
        std::memcpy(bytes.data(), file.buffer + file.begin, n);
        file.begin += n;
        bytes = bytes.subspan(n);
    }
}

void WriteExact(FileNumber number, std::span<const std::byte> bytes) {
    OpenFile& file = Table().OpenSlot(number, Mode::Writing);
    while (!bytes.empty()) {
        if (file.end == WriteBlock) {
            if (const int error = Table().Flush(file)) {
                Fail("cannot write", error);
            }
        }
        const std::size_t n = std::min(bytes.size(), WriteBlock - file.end);
        std::memcpy(file.buffer + file.end, bytes.data(), n);
        file.end += n;
        bytes = bytes.subspan(n);
    }
}

void CloseFile(FileNumber number) {
    Table().Close(number, nullptr);
}

void CloseFile(FileNumber number, EventPump& pump) {
    Table().Close(number, &pump);
}

void CloseAllFiles() noexcept {
    Table().CloseAll();
}

} // namespace segcore
