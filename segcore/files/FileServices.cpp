#include "segcore/files/FileServices.h"

#include "segcore/durable/Durability.h"
#include "segcore/files/PathLookups.h"
#include "segcore/report/EventPump.h"
#include "segcore/report/FirstError.h"
#include "segcore/report/RuntimeFailure.h"
#include "segcore/sys/SystemCalls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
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

// --- The file table ------------------------------------------------------------------------

// Bytes move between the kernel and the program in blocks, whatever the chunk size of the
// caller: few system calls, yet small enough to stay in the processor's cache. Measured best:
// reads of 64 KiB, writes of 256 KiB (larger reads and smaller writes were slower).
constexpr std::size_t ReadBlock = std::size_t{64} << 10;
constexpr std::size_t WriteBlock = std::size_t{256} << 10;
constexpr std::size_t BufferBytes = std::max(ReadBlock, WriteBlock);
// The second buffer starts off a page boundary from the first, so that copies between them do
// not contend for the same cache sets. No measurement chose 2112 (33 lines of 64 bytes): any
// multiple of the cache line keeps the second buffer aligned to lines, and any that is not one
// of the page (4096) puts equal offsets of the two buffers in different sets.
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
    std::string path;         // as it was opened
    WritebackState writeback; // writing
    off_t checked = 0;        // writing: its length was last looked at with this much written
    off_t reserved = 0;       // writing: blocks reserved up to here
    off_t planned = 0;        // writing: the length the reservation may grow to
    bool inMemory = false; // writing: on a file system in memory, which a reservation gains nothing
    std::string folder;    // writing: whose entry must reach the disk too
    // Closed by the close-all of an operation started inside this one's pump: what its own
    // close is to report then.
    bool orphaned = false;
    Failure orphanError;
};

// Files are written at their end (O_APPEND), so one that another program cuts short or writes
// past the end of keeps a length other than what was written, whatever is written after: its
// length is looked at only this often, and at its close, which finds every such change all the
// same. A look is a round trip to the daemon of a FUSE file system (exFAT, NTFS sticks).
constexpr off_t LengthCheckEvery = off_t{16} << 20;

// Blocks are reserved this far ahead of what is written, and again once half of that is used:
// long enough runs for the file system to lay the file out as one reserved whole would, yet no
// more than this is left reserved past a file's end by a run that no close ends (SIGKILL, a
// power cut).
constexpr off_t ReserveAhead = off_t{32} << 20;

// Only a hint: once the file system refuses it, the writing goes on without. Each step reserves
// only what the last did not: a file system may walk every page of the range it is given (tmpfs
// does), so a range from the file's start costs more at each step.
void ReserveAheadOf(OpenFile& file) noexcept {
    const off_t written = file.writeback.written;
    if (file.reserved >= file.planned || file.reserved - written >= ReserveAhead / 2) {
        return;
    }
    const off_t to = std::min(file.planned, written + ReserveAhead);
    if (system::Reserve(file.fd, file.reserved, to - file.reserved) == 0) {
        file.reserved = to;
    } else {
        file.planned = 0;
    }
}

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
        FailIfInterrupted(file);
        if (file.mode != mode) {
            Fail("file number " + std::to_string(number) + " is not open for this");
        }
        return file;
    }

    bool Open(FileNumber number, const std::string& path, int flags, Mode mode);

    // Writes out what is pending; what was written is dropped from the buffer. Now and then
    // the file must still be as long as what was written: another program that cut it short or
    // wrote to its end has put its own bytes among ours, or taken some away.
    Failure Flush(OpenFile& file) noexcept {
        if (file.end == 0) {
            return {};
        }
        if (file.writeback.written - file.checked >= LengthCheckEvery) {
            file.checked = file.writeback.written;
            if (Failure changed = CheckLength(file)) {
                file.end = 0;
                return changed;
            }
        }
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
        if (error != 0) {
            return {"cannot write", file.path, error};
        }
        ReserveAheadOf(file);
        return Named(durability_.StartWriteBack(file.fd, file.path, file.writeback, false));
    }

    // Keeps the device's pace while files are written: the pump runs while a wait lasts, and
    // what it runs may close the files.
    Failure WaitForRanges(EventPump* pump) { return Named(durability_.WaitForRanges(pump)); }

    // The open file is as long as what was written to it. One changed behind our back is not
    // trimmed any more: that would cut off or fill in what the other program made of it.
    Failure CheckLength(OpenFile& file) noexcept {
        struct stat info;
        if (system::Fstat(file.fd, &info) != 0) {
            return {"cannot look up", file.path, errno};
        }
        if (info.st_size != file.writeback.written) {
            file.reserved = file.planned = 0;
            return {"cannot write", file.path, 0, "another program changed the file's length"};
        }
        return {};
    }

    // The written file is still the one its name names, with all that was written: what its
    // close vouches for is found under the name.
    Failure CheckStillNamed(OpenFile& file) noexcept {
        if (Failure changed = CheckLength(file)) {
            return changed;
        }
        struct stat named;
        if (system::Stat(file.path.c_str(), &named) != 0) {
            if (!MeansMissing(errno)) {
                return {"cannot look up", file.path, errno};
            }
            return {"cannot write", file.path, 0, "another program removed its name"};
        }
        if (named.st_dev != file.device || named.st_ino != file.inode) {
            return {"cannot write", file.path, 0,
                    "another program put another file under its name"};
        }
        return {};
    }

    // Gives a failure met by descriptor the path of that file.
    Failure Named(Failure failure) const noexcept {
        for (const OpenFile& file : files_) {
            if (failure.path.empty() && file.fd >= 0 && file.fd == failure.fd) {
                failure.path = file.path;
            }
        }
        return failure;
    }

    // Releases the number whatever happens; returns the first failure met. Blocks reserved past
    // what was written are given back. A written file that a close vouches for (`vouch`)
    // waits, still open, until it is durable (see Durability). Nothing here waits for the
    // device: the close that follows does, pumping.
    Failure Release(OpenFile& file, bool vouch) noexcept {
        FirstError error;
        bool wait = false;
        if (file.mode == Mode::Writing) {
            error.Keep(Flush(file));
            if (!error && vouch) {
                error.Keep(CheckStillNamed(file));
            } else if (file.reserved > file.writeback.written) {
                CheckLength(file); // a file changed behind our back keeps what it holds
            }
            if (file.reserved > file.writeback.written) {
                system::Ftruncate(file.fd, file.writeback.written);
            }
            if (!error && vouch) {
                error.Keep(
                    Named(durability_.StartWriteBack(file.fd, file.path, file.writeback, true)));
                wait = !error;
            }
        }
        const int fd = std::exchange(file.fd, -1);
        file.mode = Mode::Closed;
        file.begin = file.end = 0;
        if (wait) {
            durability_.HoldUntilDurable(fd, std::move(file.path), std::move(file.folder),
                                         file.writeback.written, !file.writeback.flushWhileWriting);
        } else if (fd >= 0) {
            error.Keep(durability_.Close(fd, std::move(file.path)));
        }
        file.path.clear();
        file.folder.clear();
        return std::move(error.First());
    }

    // The close of an operation: what it vouches for is made durable, as a group while the
    // next files are written, and all that is left when the close leaves no number open; the
    // pump runs between the waits. A number closed already by the close-all of an operation
    // started inside this one's pump is closed without more: that close-all left what this
    // one wrote to be made durable here.
    void Close(FileNumber number, EventPump* pump) {
        OpenFile& file = Slot(number);
        Failure failed;
        if (file.mode == Mode::Reading || file.mode == Mode::Writing) {
            failed = Release(file, true);
        } else if (file.orphaned) {
            failed = std::exchange(file.orphanError, {});
            file.orphaned = false;
        } else {
            Fail("file number " + std::to_string(number) + " is not open");
        }
        if (failed) {
            Fail(failed);
        }
        const bool last = std::all_of(files_.begin(), files_.end(), [](const OpenFile& f) {
            return f.mode != Mode::Reading && f.mode != Mode::Writing;
        });
        if (!last) {
            failed = Named(durability_.CommitDueGroups(pump));
        } else {
            file.mode = Mode::Closing;
            struct Released {
                OpenFile& file;
                ~Released() {
                    file.mode = Mode::Closed;
                    file.orphaned = false;
                }
            } released{file};
            deviceType_ = -1;
            failed = durability_.FlushAllAndEndOperation(pump);
        }
        if (failed) {
            Fail(failed);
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
                Failure failed = Release(file, inside);
                file.orphaned = inside;
                file.orphanError = inside ? std::move(failed) : Failure{};
            } else if (file.mode == Mode::Closing) {
                file.mode = Mode::Closed;
                file.orphaned = inside;
                file.orphanError = {};
            } else if (!inside) {
                file.orphaned = false;
            }
        }
        if (!inside) {
            deviceType_ = -1;
            durability_.Abandon();
        }
    }

    // An open of `path` found its number held: another operation runs, inside whose pump this
    // one was started.
    void NoteIntruder(const std::string& path) {
        intruded_ = true;
        intruder_ = path;
    }

    // A number that the close-all of an operation started inside this one's pump closed: this
    // operation cannot go on. What that close met on this file is said first.
    void FailIfInterrupted(const OpenFile& file) const {
        if (file.orphaned && file.orphanError) {
            Fail(file.orphanError);
        }
        if (file.orphaned) {
            throw RunsMet(RunsMet::Side::First, intruder_);
        }
    }

private:
    std::array<OpenFile, 2> files_;
    Durability durability_;
    bool intruded_ = false;
    std::string intruder_; // what the operation that intruded last wanted to open
    // The type of the file system on the device of the last file opened for writing; below 0
    // until one is looked up in this operation (another may be mounted with its number later).
    dev_t typedDevice_ = 0;
    long deviceType_ = -1;
    alignas(4096) std::byte storage_[2 * BufferBytes + Stagger];
};

FileTable& Table() {
    static FileTable table;
    return table;
}

// Opens `number`; false when an exclusive create finds the name taken, a failure thrown for
// anything else. Whatever the name led to is judged once it is open, so a name swapped since
// any earlier look cannot slip past: only a regular file that is not open under the other
// number is taken. Writing never follows a symlink at the name and never goes into a file that
// has another name as well: either would write into a file that is not only the segment's.
// Only then is an existing file emptied for writing.
bool FileTable::Open(FileNumber number, const std::string& path, int flags, Mode mode) {
    OpenFile& file = Slot(number);
    const char* doing = (flags & O_EXCL) != 0 ? "cannot create" : "cannot open";
    if (file.mode != Mode::Closed) {
        NoteIntruder(path);
        // A second run started inside the first: the user is told which file it wanted.
        throw RunsMet(RunsMet::Side::Second, path);
    }
    int fd = system::Open(CheckedPath(path), OpenFlags(flags));
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        // The files waiting for their flushes hold descriptors: made durable and closed first,
        // and the open tried once more.
        if (const Failure failed = Named(durability_.FlushAll(nullptr))) {
            Fail(failed);
        }
        fd = system::Open(path.c_str(), OpenFlags(flags));
    }
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST && (flags & O_EXCL) != 0) {
            return false;
        }
        if (error == ELOOP && (flags & O_NOFOLLOW) != 0) {
            Fail(doing, path, "the name is a symbolic link, which is not written through");
        }
        // What open() says of a FIFO nobody reads, a socket, or a device with no driver.
        if (error == ENXIO) {
            Fail(doing, path, "not a regular file");
        }
        Fail(doing, path, error);
    }
    auto refuse = [&](const char* reason, int error) {
        system::Close(fd);
        if (reason == nullptr) {
            Fail(doing, path, error);
        }
        Fail(doing, path, reason);
    };
    struct stat info;
    if (system::Fstat(fd, &info) != 0) {
        refuse(nullptr, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        refuse("not a regular file", 0);
    }
    for (const OpenFile& other : files_) {
        if (other.mode != Mode::Closed && other.device == info.st_dev &&
            other.inode == info.st_ino) {
            refuse("the same file is open already", 0);
        }
    }
    if (mode == Mode::Writing && info.st_nlink > 1) {
        refuse("the file has another name as well (a hard link), so it is not written", 0);
    }
    if (mode == Mode::Writing && info.st_size != 0 && system::Ftruncate(fd, 0) != 0) {
        const int error = errno;
        system::Close(fd);
        Fail("cannot empty", path, error);
    }
    if (mode == Mode::Reading) {
        system::AdviseSequential(fd); // advice only: its failure changes nothing
    }
    file.fd = fd;
    file.mode = mode;
    file.begin = file.end = 0;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.path = path;
    file.writeback = {};
    file.checked = file.reserved = file.planned = 0;
    file.orphaned = false;
    file.orphanError = {};
    if (mode == Mode::Writing) {
        file.folder = FolderOf(path);
        // Asked once per device and operation: on FUSE each look is a round trip to the daemon.
        if (deviceType_ < 0 || typedDevice_ != info.st_dev) {
            deviceType_ = system::FileSystemType(fd);
            typedDevice_ = info.st_dev;
        }
        const long type = deviceType_;
        file.writeback.flushWhileWriting = type != FUSE_SUPER_MAGIC;
        file.inMemory = type == TMPFS_MAGIC || type == RAMFS_MAGIC;
        // In memory there is no writeback to start or wait for, and FUSE file systems as sticks
        // are mounted (exfat-fuse, ntfs-3g, fusefat) hand each write to their daemon before it
        // returns: a hint, and the look at the range before its wait, would only walk the
        // file's pages.
        file.writeback.hinted = !file.inMemory && type != FUSE_SUPER_MAGIC;
    }
    return true;
}

} // namespace

// --- The services --------------------------------------------------------------------------

void OpenForReading(FileNumber number, const std::string& path) {
    Table().Open(number, path, O_RDONLY, Mode::Reading);
}

void OpenForWriting(FileNumber number, const std::string& path) {
    Table().Open(number, path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, Mode::Writing);
}

bool CreateForWriting(FileNumber number, const std::string& path) {
    return Table().Open(number, path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, Mode::Writing);
}

std::int32_t OpenFileLength(FileNumber number) {
    OpenFile& file = Table().Slot(number);
    Table().FailIfInterrupted(file);
    if (file.mode != Mode::Reading && file.mode != Mode::Writing) {
        Fail("file number " + std::to_string(number) + " is not open");
    }
    struct stat info;
    if (system::Fstat(file.fd, &info) != 0) {
        const int error = errno;
        Fail("cannot look up", file.path, error);
    }
    return LengthOf(info, file.path);
}

void ReserveSpace(FileNumber number, std::int32_t length) {
    OpenFile& file = Table().OpenSlot(number, Mode::Writing);
    // In memory, reserving would only take the pages the writes take anyway, twice over.
    file.planned = file.inMemory ? 0 : length;
    ReserveAheadOf(file);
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
                Fail("cannot read", file.path, error);
            }
            if (n == 0) {
                Fail("cannot read", file.path, "the file ended early");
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

namespace {

// What the pump runs while the device is waited for may close the number: each block is written
// into the file the number holds then.
void WriteThrough(FileNumber number, std::span<const std::byte> bytes, EventPump* pump) {
    while (!bytes.empty()) {
        OpenFile& file = Table().OpenSlot(number, Mode::Writing);
        if (file.end == WriteBlock) {
            if (const Failure failed = Table().Flush(file)) {
                Fail(failed);
            }
            if (const Failure failed = Table().WaitForRanges(pump)) {
                Fail(failed);
            }
            continue;
        }
        const std::size_t n = std::min(bytes.size(), WriteBlock - file.end);
        std::memcpy(file.buffer + file.end, bytes.data(), n);
        file.end += n;
        bytes = bytes.subspan(n);
    }
}

} // namespace

void WriteExact(FileNumber number, std::span<const std::byte> bytes) {
    WriteThrough(number, bytes, nullptr);
}

void WriteExact(FileNumber number, std::span<const std::byte> bytes, EventPump& pump) {
    WriteThrough(number, bytes, &pump);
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
