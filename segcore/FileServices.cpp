#include "segcore/FileServices.h"

#include "segcore/FaultSeam.h"
#include "segcore/RuntimeFailure.h"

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

// --- System calls, all through the test seam ---------------------------------------------

long callsMade = 0;
long failingCall = 0;
int injectedError = 0;

bool InjectFault() {
    if (++callsMade != failingCall) {
        return false;
    }
    errno = injectedError;
    return true;
}

int SysStat(const char* path, struct stat* info) {
    return InjectFault() ? -1 : ::stat(path, info);
}
int SysFstat(int fd, struct stat* info) {
    return InjectFault() ? -1 : ::fstat(fd, info);
}
int SysOpen(const char* path, int flags) {
    return InjectFault() ? -1 : ::open(path, flags | O_CLOEXEC, 0666);
}
ssize_t SysRead(int fd, void* bytes, std::size_t count) {
    return InjectFault() ? -1 : ::read(fd, bytes, count);
}
ssize_t SysWrite(int fd, const void* bytes, std::size_t count) {
    return InjectFault() ? -1 : ::write(fd, bytes, count);
}
// A failed close still releases the descriptor on Linux, so the injected one does too.
int SysClose(int fd) {
    const bool fault = InjectFault();
    const int result = ::close(fd);
    if (fault) {
        errno = injectedError;
        return -1;
    }
    return result;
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

enum class Mode { Closed, Reading, Writing };

struct OpenFile {
    int fd = -1;
    Mode mode = Mode::Closed;
    std::byte* buffer = nullptr; // one block per number, for the program's life
    std::size_t begin = 0;       // reading: unread bytes are [begin, end)
    std::size_t end = 0;         // writing: pending bytes are [0, end)
};

// Returns 0 or the errno of the write that failed; what was written is dropped from the buffer.
int Flush(OpenFile& file) noexcept {
    std::size_t written = 0;
    int error = 0;
    while (written < file.end) {
        const ssize_t n = SysWrite(file.fd, file.buffer + written, file.end - written);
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
    return error;
}

// Releases the number whatever happens; returns 0 or the first errno met.
int Release(OpenFile& file) noexcept {
    int error = file.mode == Mode::Writing ? Flush(file) : 0;
    const int fd = std::exchange(file.fd, -1);
    file.mode = Mode::Closed;
    file.begin = file.end = 0;
    if (SysClose(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

struct FileTable {
    std::array<OpenFile, 2> files;
    FileTable() {
        files[0].buffer = bufferStorage;
        files[1].buffer = bufferStorage + BufferBytes + Stagger;
    }
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable() { CloseAll(); }

    void CloseAll() noexcept {
        for (OpenFile& file : files) {
            if (file.mode != Mode::Closed) {
                Release(file);
            }
        }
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

// Returns 0, or the errno of an open that failed.
int Open(FileNumber number, const std::string& path, int flags, Mode mode) {
    OpenFile& file = Slot(number);
    if (file.mode != Mode::Closed) {
        Fail("file number " + std::to_string(number) + " is already open");
    }
    const int fd = SysOpen(CheckedPath(path), flags);
    if (fd < 0) {
        return errno;
    }
    if (mode == Mode::Reading) {
        // Advice only: its failure changes nothing.
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    file.fd = fd;
    file.mode = mode;
    file.begin = file.end = 0;
    return 0;
}

void OpenOrFail(FileNumber number, const std::string& path, int flags, Mode mode) {
    if (const int error = Open(number, path, flags, mode)) {
        Fail("cannot open " + path, error);
    }
}

} // namespace

// --- The seam ------------------------------------------------------------------------------

void FaultSeam::FailCall(long call, int error) {
    callsMade = 0;
    failingCall = call;
    injectedError = error;
}

void FaultSeam::Reset() {
    FailCall(0, 0);
}

long FaultSeam::Calls() {
    return callsMade;
}

// --- The services --------------------------------------------------------------------------

bool FileExists(const std::string& path) {
    struct stat info;
    if (SysStat(CheckedPath(path), &info) == 0) {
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
    if (SysStat(CheckedPath(path), &info) != 0) {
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
        if (SysStat(CheckedPath(*path), info) != 0) {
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
    OpenOrFail(number, path, O_RDONLY, Mode::Reading);
}

void OpenForWriting(FileNumber number, const std::string& path) {
    OpenOrFail(number, path, O_WRONLY | O_CREAT | O_TRUNC, Mode::Writing);
}

bool CreateForWriting(FileNumber number, const std::string& path) {
    const int error = Open(number, path, O_WRONLY | O_CREAT | O_EXCL, Mode::Writing);
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        Fail("cannot create " + path, error);
    }
    return true;
}

std::int32_t OpenFileLength(FileNumber number) {
    OpenFile& file = Slot(number);
    if (file.mode == Mode::Closed) {
        Fail("file number " + std::to_string(number) + " is not open");
    }
    struct stat info;
    if (SysFstat(file.fd, &info) != 0) {
        const int error = errno;
        Fail("cannot look up an open file", error);
    }
    return LengthOf(info);
}

void ReadExact(FileNumber number, std::span<std::byte> bytes) {
    OpenFile& file = OpenSlot(number, Mode::Reading);
    while (!bytes.empty()) {
        if (file.begin == file.end) {
            const ssize_t n = SysRead(file.fd, file.buffer, ReadBlock);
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
    if (const int error = Release(file)) {
        Fail("cannot close", error);
    }
}

void CloseAllFiles() noexcept {
    Table().CloseAll();
}

bool IsFileOpen(FileNumber number) {
    return Slot(number).mode != Mode::Closed;
}

} // namespace segcore
