#include "segcore/testing/seam/FaultSeam.h"

#include "segcore/sys/PosixCalls.h"
#include "segcore/sys/SystemCalls.h"
#include "segcore/testing/seam/SeamState.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace segcore {
namespace seam {

SeamState state;

bool InjectFault(SystemCall kind) {
    Count& count = state.count;
    if (count.kind != SystemCall::Any && kind != count.kind) {
        return false;
    }
    ++count.made;
    if (count.made < count.failing || count.made > count.lastFailing) {
        return false;
    }
    count.failed = kind;
    errno = count.error;
    return true;
}

FaultSeam::Flushed FileOf(int fd, bool whole) {
    struct stat info {};
    posix::Fstat(fd, &info);
    return {info.st_dev, info.st_ino, whole};
}

} // namespace seam

using seam::InjectFault;
using seam::state;

void FaultSeam::FailCall(long call, int error, SystemCall kind) {
    FailCalls(call, 1, error, kind);
}

void FaultSeam::FailCalls(long call, long times, int error, SystemCall kind) {
    state.count =
        seam::Count{.failing = call, .lastFailing = call + times - 1, .error = error, .kind = kind};
}

void FaultSeam::CountCalls(SystemCall kind) {
    FailCall(0, 0, kind);
}

void FaultSeam::Reset() {
    state = seam::SeamState{.held = std::move(state.held)};
}

void FaultSeam::SkipDurability() {
    state.durable = false;
}

long FaultSeam::Calls() {
    return state.count.made;
}

SystemCall FaultSeam::Failed() {
    return state.count.failed;
}

int FaultSeam::OpenFiles() {
    return static_cast<int>(state.held.openFiles.size());
}

void FaultSeam::WaitsTake(std::chrono::nanoseconds each) {
    state.eachWait = each.count();
}

void FaultSeam::FilesOn(long type) {
    state.fileSystemType = type;
}

void FaultSeam::RangesFoundWrittenBack() {
    state.rangesWrittenBack = true;
}

std::vector<off_t> FaultSeam::WriteBackLengths() {
    return state.count.writeBackLengths;
}

std::vector<std::pair<off_t, off_t>> FaultSeam::Reservations() {
    return state.count.reservations;
}

std::vector<FaultSeam::Flushed> FaultSeam::Flushes() {
    return state.flushes;
}

namespace system {

int Stat(const char* path, struct stat* info) {
    return InjectFault(SystemCall::Stat) ? -1 : posix::Stat(path, info);
}
int Fstat(int fd, struct stat* info) {
    return InjectFault(SystemCall::Fstat) ? -1 : posix::Fstat(fd, info);
}
int Open(const char* path, int flags) {
    if (InjectFault(SystemCall::Open)) {
        return -1;
    }
    const int fd = posix::Open(path, flags);
    if (fd >= 0) {
        state.held.openFiles.insert(fd);
    }
    return fd;
}
int Ftruncate(int fd, off_t length) {
    return InjectFault(SystemCall::Ftruncate) ? -1 : posix::Ftruncate(fd, length);
}
int Reserve(int fd, off_t from, off_t length) {
    if (InjectFault(SystemCall::Reserve)) {
        return -1;
    }
    state.count.reservations.emplace_back(from, from + length);
    return posix::Reserve(fd, from, length);
}
void AdviseSequential(int fd) {
    posix::AdviseSequential(fd);
}
// Where the test's files lie is the machine's: the seam says what a test asks.
long FileSystemType(int fd) {
    (void)fd;
    return state.fileSystemType;
}
ssize_t Read(int fd, void* bytes, std::size_t count) {
    return InjectFault(SystemCall::Read) ? -1 : posix::Read(fd, bytes, count);
}
ssize_t Write(int fd, const void* bytes, std::size_t count) {
    seam::WrittenTo(fd);
    return InjectFault(SystemCall::Write) ? -1 : posix::Write(fd, bytes, count);
}
int SyncFileRange(int fd, off_t from, off_t length, bool wait) {
    if (InjectFault(wait ? SystemCall::WaitForWriteBack : SystemCall::WriteBack)) {
        return -1;
    }
    if (wait) {
        state.held.clock += state.eachWait;
    } else {
        state.count.writeBackLengths.push_back(length);
    }
    return state.durable ? posix::SyncFileRange(fd, from, length, wait) : 0;
}
// Not written back yet, unless a test says so: whether the kernel is done with a range by the
// time it is waited for depends on the machine.
int IsWrittenBack(int fd, off_t from, off_t length) {
    (void)fd, (void)from, (void)length;
    return state.rangesWrittenBack ? 1 : 0;
}
namespace {

// A plain flush of `fd`'s data, or of all of it (`whole`), recorded once it is done.
int Flush(int fd, bool whole) {
    if (InjectFault(whole ? SystemCall::Fsync : SystemCall::Fdatasync)) {
        return -1;
    }
    const int result = !state.durable ? 0 : whole ? posix::Fsync(fd) : posix::Fdatasync(fd);
    if (result == 0) {
        state.flushes.push_back(seam::FileOf(fd, whole));
    }
    return result;
}

} // namespace

int Fdatasync(int fd) {
    return Flush(fd, false);
}
int Fsync(int fd) {
    return Flush(fd, true);
}
int OpenFileLimit(std::uint64_t* limit) {
    return posix::OpenFileLimit(limit);
}
std::int64_t SteadyNanoseconds() {
    return state.held.clock;
}
// A failed close still releases the descriptor on Linux, so the injected one does too.
int Close(int fd) {
    const bool fault = InjectFault(SystemCall::Close);
    state.held.openFiles.erase(fd);
    seam::ClosedUnder(fd);
    const int result = posix::Close(fd);
    if (fault) {
        errno = state.count.error;
        return -1;
    }
    return result;
}

} // namespace system
} // namespace segcore
