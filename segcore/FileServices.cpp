#include "segcore/FileServices.h"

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
#include <vector>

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
alignas(4096) std::byte bufferStorage[2 * BufferBytes + Stagger];

// Writeback of what is written starts every window, and the oldest window still under way is
// waited for once more than a few are: the copy goes at the device's pace with a few windows
// queued at the device, what is left to wait for at the end stays small, and no single wait
// holds the window's events back for long on a slow disk (a window at 20 MB/s is 50 ms).
constexpr off_t WriteBackWindow = off_t{1} << 20;
constexpr std::size_t MostInFlight = 2;

enum class Mode { Closed, Reading, Writing };

struct OpenFile {
    int fd = -1;
    Mode mode = Mode::Closed;
    std::byte* buffer = nullptr; // one block per number, for the program's life
    std::size_t begin = 0;       // reading: unread bytes are [begin, end)
    std::size_t end = 0;         // writing: pending bytes are [0, end)
    dev_t device = 0;            // what was opened, to tell one file under two numbers
    ino_t inode = 0;
    // Writing: bytes handed to the kernel; where the next window starts; false once the file
    // system refused the writeback hint.
    off_t written = 0;
    off_t window = 0;
    bool writeBack = true;
    off_t reserved = 0; // writing: blocks reserved up to here
    off_t planned = 0;  // writing: the length the reservation may grow to
    std::string folder; // writing: whose entry must reach the disk too
};

// What a call that starts writeback says when the file system has no such hint.
bool OnlyAHint(int error) {
    return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE;
}

// A range whose writeback was started and not yet waited for, of a file still open.
struct Window {
    int fd;
    off_t from;
    off_t length;
};

// Every written file's windows under way, oldest first; room for one more than may wait.
struct InFlight {
    std::array<Window, MostInFlight + 1> windows;
    std::size_t first = 0;
    std::size_t count = 0;

    void Push(Window window) noexcept { windows[(first + count++) % windows.size()] = window; }
    Window Pop() noexcept {
        const Window oldest = windows[first];
        first = (first + 1) % windows.size();
        --count;
        return oldest;
    }
    void Clear() noexcept { count = 0; }
    // Drops the windows of a descriptor about to be closed, whose number may come again.
    void Forget(int fd) noexcept {
        const std::size_t total = count;
        for (std::size_t i = 0; i < total; ++i) {
            const Window window = Pop();
            if (window.fd != fd) {
                Push(window);
            }
        }
    }
};
InFlight inFlight;

// Returns 0 or the errno of a writeback that failed. A failure the device reports here may
// not be reported again by a later flush, so it is never ignored, whatever its errno: whether
// the hint is had at all was settled by the call that started this range.
int WaitForOldest() noexcept {
    const Window oldest = inFlight.Pop();
    return system::WriteBack(oldest.fd, oldest.from, oldest.length, true) == 0 ? 0 : errno;
}

int WaitForAll() noexcept {
    int error = 0;
    while (inFlight.count > 0) {
        if (const int failed = WaitForOldest(); failed != 0 && error == 0) {
            error = failed;
        }
    }
    return error;
}

// Starts writeback of what `file` wrote since its last window, once that is a window's worth
// or, at its close (`last`), whatever it is; then waits for the oldest windows of all files
// while too many are under way. Returns 0 or the errno of what failed.
int StartWriteBack(OpenFile& file, bool last) noexcept {
    const off_t length = file.written - file.window;
    if (!file.writeBack || length == 0 || (!last && length < WriteBackWindow)) {
        return 0;
    }
    if (system::WriteBack(file.fd, file.window, length, false) != 0) {
        if (OnlyAHint(errno)) {
            file.writeBack = false;
            return 0;
        }
        return errno;
    }
    inFlight.Push({file.fd, file.window, length});
    file.window = file.written;
    while (inFlight.count > MostInFlight) {
        if (const int error = WaitForOldest()) {
            return error;
        }
    }
    return 0;
}

// Blocks are reserved this far ahead of what is written, and again once half of that is used:
// long enough runs for the file system to lay the file out as one reserved whole would, yet no
// more than this is left reserved past a file's end by a run that no close ends (SIGKILL, a
// power cut).
constexpr off_t ReserveAhead = off_t{32} << 20;

// Only a hint: once the file system refuses it, the writing goes on without.
void ReserveAheadOf(OpenFile& file) noexcept {
    if (file.reserved >= file.planned || file.reserved - file.written >= ReserveAhead / 2) {
        return;
    }
    const off_t to = std::min(file.planned, file.written + ReserveAhead);
    if (system::Reserve(file.fd, to) == 0) {
        file.reserved = to;
    } else {
        file.planned = 0;
    }
}

// Returns 0 or the errno of the write that failed; what was written is dropped from the buffer.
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
    file.written += static_cast<off_t>(written);
    if (error != 0) {
        return error;
    }
    ReserveAheadOf(file);
    return StartWriteBack(file, false);
}

// A written file whose number was closed, kept open until its bytes, the file system's record
// of them and the folder's of its name are made durable.
struct Written {
    int fd;
    std::string folder;
};

// Closed files wait for that record together, so that many segments cost one commit of the
// file system's journal, not one each; this many at most, to keep few descriptors.
constexpr std::size_t MostWaiting = 32;

// Waits for every window under way, then makes each waiting file durable, and each of their
// folders once; closes them all. Returns 0 or the first errno met.
int Commit(std::vector<Written>& waiting) noexcept {
    int error = WaitForAll();
    std::vector<std::string> folders;
    for (const Written& file : waiting) {
        if (system::Fdatasync(file.fd) != 0 && error == 0) {
            error = errno;
        }
        if (system::Close(file.fd) != 0 && error == 0) {
            error = errno;
        }
        if (std::find(folders.begin(), folders.end(), file.folder) == folders.end()) {
            folders.push_back(file.folder);
        }
    }
    waiting.clear();
    for (const std::string& name : folders) {
        const int folder = system::Open(name.c_str(), OpenFlags(O_RDONLY | O_DIRECTORY));
        if (folder < 0) {
            error = error != 0 ? error : errno;
            continue;
        }
        if (system::Fsync(folder) != 0 && errno != EINVAL && error == 0) {
            error = errno;
        }
        if (system::Close(folder) != 0 && error == 0) {
            error = errno;
        }
    }
    return error;
}

struct FileTable {
    std::array<OpenFile, 2> files;
    std::vector<Written> waiting;
    FileTable() {
        files[0].buffer = bufferStorage;
        files[1].buffer = bufferStorage + BufferBytes + Stagger;
        waiting.reserve(MostWaiting);
    }
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable() { CloseAll(); }

    // Releases the number whatever happens; returns 0 or the first errno met. Blocks reserved
    // past what was written are given back. A written file that a close vouches for (`vouch`)
    // waits, still open, until no number is open any more (or many wait): then every such
    // file's bytes and record reach the device together, so the last close of an operation
    // vouches for all it wrote.
    int Release(OpenFile& file, bool vouch) noexcept {
        int error = 0;
        bool wait = false;
        if (file.mode == Mode::Writing) {
            error = Flush(file);
            if (file.reserved > file.written) {
                system::Ftruncate(file.fd, file.written);
            }
            if (error == 0 && vouch) {
                error = StartWriteBack(file, true);
                wait = error == 0;
            }
        }
        const int fd = std::exchange(file.fd, -1);
        file.mode = Mode::Closed;
        file.begin = file.end = 0;
        if (wait) {
            waiting.push_back({fd, std::move(file.folder)});
        } else {
            inFlight.Forget(fd);
            if (system::Close(fd) != 0 && error == 0) {
                error = errno;
            }
        }
        file.folder.clear();
        const bool noneOpen = std::all_of(files.begin(), files.end(),
                                          [](const OpenFile& f) { return f.mode == Mode::Closed; });
        if (vouch && (noneOpen || waiting.size() == MostWaiting)) {
            const int committed = Commit(waiting);
            error = error != 0 ? error : committed;
        }
        return error;
    }

    // What has failed is not waited for.
    void CloseAll() noexcept {
        for (OpenFile& file : files) {
            if (file.mode != Mode::Closed) {
                Release(file, false);
            }
        }
        inFlight.Clear();
        for (const Written& file : waiting) {
            system::Close(file.fd);
        }
        waiting.clear();
    }
};

FileTable& Table() {
    static FileTable table;
    return table;
}

OpenFile& Slot(FileNumber number) {
    if (number != FirstFile && number != SecondFile) {
        Fail("bad file number");
    }
    return Table().files[static_cast<std::size_t>(number - 1)];
}

OpenFile& OpenSlot(FileNumber number, Mode mode) {
    OpenFile& file = Slot(number);
    if (file.mode != mode) {
        Fail("file number " + std::to_string(number) + " is not open for this");
    }
    return file;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Opens `number`; false when an exclusive create finds the name taken, a failure thrown for
// anything else. Whatever the name led to is judged once it is open, so a name swapped since
// any earlier look cannot slip past: only a regular file that is not open under the other
// number is taken, and only then is an existing file emptied for writing.
bool Open(FileNumber number, const std::string& path, int flags, Mode mode) {
    OpenFile& file = Slot(number);
    if (file.mode != Mode::Closed) {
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
    for (const OpenFile& other : Table().files) {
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
    file.written = file.window = 0;
    file.writeBack = true;
    file.reserved = file.planned = 0;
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
    Open(number, path, O_RDONLY, Mode::Reading);
}

void OpenForWriting(FileNumber number, const std::string& path) {
    Open(number, path, O_WRONLY | O_CREAT, Mode::Writing);
}

bool CreateForWriting(FileNumber number, const std::string& path) {
    return Open(number, path, O_WRONLY | O_CREAT | O_EXCL, Mode::Writing);
}

std::int32_t OpenFileLength(FileNumber number) {
    OpenFile& file = Slot(number);
    if (file.mode == Mode::Closed) {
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
    OpenFile& file = OpenSlot(number, Mode::Writing);
    file.planned = length;
    ReserveAheadOf(file);
}

void ReadExact(FileNumber number, std::span<std::byte> bytes) {
    OpenFile& file = OpenSlot(number, Mode::Reading);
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
    OpenFile& file = OpenSlot(number, Mode::Writing);
    while (!bytes.empty()) {
        if (file.end == WriteBlock) {
            if (const int error = Flush(file)) {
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
    OpenFile& file = Slot(number);
    if (file.mode == Mode::Closed) {
        Fail("file number " + std::to_string(number) + " is not open");
    }
    if (const int error = Table().Release(file, true)) {
        Fail("cannot close", error);
    }
}

void CloseAllFiles() noexcept {
    Table().CloseAll();
}

} // namespace segcore
