#include "segcore/testing/seam/FaultSeam.h"

#include "segcore/sys/PosixCalls.h"
#include "segcore/sys/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <linux/magic.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace segcore {
namespace {

long callsMade = 0;
long failingCall = 0;
int injectedError = 0;
SystemCall failingKind = SystemCall::Any;
SystemCall failedKind = SystemCall::Any;
bool durable = true;
bool queueRefused = false;
std::set<int> openFiles;
std::int64_t heldClock = 0; // the clock the durable engine reads
std::int64_t eachWait = 0;
std::vector<off_t> writeBackLengths;
std::vector<std::pair<off_t, off_t>> reservations;
int flushWaitsToTimeOut = 0;
bool rangesWrittenBack = false;
long fileSystemType = EXT4_SUPER_MAGIC;
// The kernel's queue: each request is carried out as it is handed over and comes back only to a
// wait, in the order handed over (or as a test asks), so what a run takes at each look, and in
// which order, never depends on the machine.
struct Completion {
    std::uint64_t tag;
    int result;
    bool rangeWait;
};
std::vector<Completion> done;
bool rangeWaitsLast = false;
bool flushesLatestFirst = false;
// The descriptor of each request handed to the queue and not taken back by the program; and
// those whose descriptor was closed meanwhile. The kernel looks a request's descriptor up only
// when it gets to it, which may be after that close: such a request is taken to fail so.
std::map<std::uint64_t, int> requestFds;
std::set<std::uint64_t> closedUnder;
// Entering the queue, as a test armed it to fail.
int enterError = 0;
long enterAfter = 0;
int enterFailuresLeft = 0;
long entriesMade = 0;
// Requests whose handing over failed, and how many of them came back all the same.
std::set<std::uint64_t> withdrawn;
long withdrawnRun = 0;
// What the requests owed at the first failed entry get, and what they were.
FaultSeam::OwedAnswer owedAnswer = FaultSeam::OwedAnswer::AsMade;
int owedError = 0;
bool refusalSeen = false;
struct Owed {
    std::uint64_t tag;
    FaultSeam::Request kind;
};
std::vector<Owed> owedWhenRefused;
std::set<std::uint64_t> writtenAfter; // requests of a file written to before they came back
std::set<std::uint64_t> lost;         // never to come back
// The file each flush handed to the queue is of; the flushes done.
std::map<std::uint64_t, FaultSeam::Flushed> requestFiles;
std::vector<FaultSeam::Flushed> flushes;

void ApplyOwedAnswers();

bool EnterFails() {
    if (enterFailuresLeft != 0 && entriesMade >= enterAfter) {
        if (enterFailuresLeft > 0) {
            --enterFailuresLeft;
        }
        if (!std::exchange(refusalSeen, true)) {
            ApplyOwedAnswers();
        }
        errno = enterError;
        return true;
    }
    ++entriesMade;
    return false;
}

FaultSeam::Flushed FileOf(int fd, bool whole) {
    struct stat info {};
    posix::Fstat(fd, &info);
    return {info.st_dev, info.st_ino, whole};
}

// Every request carried out and not taken back is owed: noted, and given the answer asked.
void ApplyOwedAnswers() {
    for (auto c = done.begin(); c != done.end();) {
        const auto file = requestFiles.find(c->tag);
        Owed owed{c->tag, FaultSeam::Request::RangeWait};
        if (file != requestFiles.end()) {
            owed.kind = file->second.whole ? FaultSeam::Request::FolderFlush
                                           : FaultSeam::Request::FileFlush;
        }
        owedWhenRefused.push_back(owed);
        if (owedAnswer == FaultSeam::OwedAnswer::Lost ||
            owedAnswer == FaultSeam::OwedAnswer::NeverPosted) {
            lost.insert(c->tag);
            c = done.erase(c);
            continue;
        }
        if (owedAnswer == FaultSeam::OwedAnswer::Failed) {
            c->result = owedError;
        }
        ++c;
    }
}

// A file's flush is one made while it is written if more is written to it before it is taken
// back.
void WrittenTo(int fd) {
    for (const auto& [tag, named] : requestFds) {
        if (named == fd) {
            writtenAfter.insert(tag);
        }
    }
}

// A request that comes back: one withdrawn must never run.
void CameBack(std::uint64_t tag) {
    if (withdrawn.count(tag) != 0) {
        ++withdrawnRun;
    }
}

// A request the kernel took, carried out now.
void Queued(std::uint64_t tag, int fd, bool rangeWait, int armed) {
    requestFds[tag] = fd;
    // Its own completion, after those of entries withdrawn before it, which went in with it.
    std::uint64_t finished = 0;
    int result = 0;
    for (;;) {
        if (posix::FlushQueueTake(-1, &finished, &result) == 1) {
            CameBack(finished);
            if (finished == tag) {
                break;
            }
        } else if (errno != EINTR) { // the seam's own wait: a signal to the test changes nothing
            result = errno;
            break;
        }
    }
    done.push_back({tag, armed != 0 ? armed : result, rangeWait});
}

// The next completion to take back, as the test asked: in the order handed over; waits for
// ranges after everything else; or the waits first and then the flushes, the latest first.
std::vector<Completion>::iterator NextDone() {
    if (rangeWaitsLast) {
        const auto flush = std::find_if(done.begin(), done.end(),
                                        [](const Completion& c) { return !c.rangeWait; });
        return flush != done.end() ? flush : done.begin();
    }
    if (flushesLatestFirst) {
        const auto wait =
            std::find_if(done.begin(), done.end(), [](const Completion& c) { return c.rangeWait; });
        if (wait != done.end()) {
            return wait;
        }
        return std::max_element(
            done.begin(), done.end(),
            [](const Completion& a, const Completion& b) { return a.tag < b.tag; });
    }
    return done.begin();
}

// What the program is handed back for a request.
int TakenBack(std::uint64_t* tag, int* result, std::uint64_t heldTag, int heldResult) {
    *tag = heldTag;
    *result = closedUnder.erase(heldTag) != 0 ? EBADF : heldResult;
    requestFds.erase(heldTag);
    if (const auto file = requestFiles.find(heldTag); file != requestFiles.end()) {
        if (*result == 0) {
            flushes.push_back(file->second);
        }
        requestFiles.erase(file);
    }
    return 1;
}

bool InjectFault(SystemCall kind);

// The next completion, its result what is failed, as a device's error would come back.
int TakeNextDone(std::uint64_t* tag, int* result) {
    const auto next = NextDone();
    Completion taken = *next;
    done.erase(next);
    if (!taken.rangeWait && InjectFault(SystemCall::FlushDone)) {
        taken.result = injectedError;
    }
    return TakenBack(tag, result, taken.tag, taken.result);
}

bool InjectFault(SystemCall kind) {
    if (failingKind != SystemCall::Any && kind != failingKind) {
        return false;
    }
    if (++callsMade != failingCall) {
        return false;
    }
    failedKind = kind;
    errno = injectedError;
    return true;
}

} // namespace

void FaultSeam::FailCall(long call, int error, SystemCall kind) {
    callsMade = 0;
    failingCall = call;
    injectedError = error;
    failingKind = kind;
    failedKind = SystemCall::Any;
    writeBackLengths.clear();
    reservations.clear();
}

void FaultSeam::Reset() {
    FailCall(0, 0);
    durable = true;
    queueRefused = false;
    eachWait = 0;
    flushWaitsToTimeOut = 0;
    rangesWrittenBack = false;
    fileSystemType = EXT4_SUPER_MAGIC;
    rangeWaitsLast = false;
    flushesLatestFirst = false;
    enterError = 0;
    enterAfter = 0;
    enterFailuresLeft = 0;
    entriesMade = 0;
    withdrawnRun = 0;
    owedAnswer = OwedAnswer::AsMade;
    owedError = 0;
    refusalSeen = false;
    owedWhenRefused.clear();
    writtenAfter.clear();
    lost.clear();
    flushes.clear();
}

void FaultSeam::RefuseFlushQueue() {
    queueRefused = true;
}

// As posix::FlushQueueOpen judges the kernel.
bool FaultSeam::FlushQueueGranted() {
    io_uring ring{};
    if (io_uring_queue_init(1, &ring, 0) < 0) {
        return false;
    }
    const bool granted = (ring.features & IORING_FEAT_EXT_ARG) != 0;
    io_uring_queue_exit(&ring);
    return granted;
}

void FaultSeam::SkipDurability() {
    durable = false;
}

long FaultSeam::Calls() {
    return callsMade;
}

SystemCall FaultSeam::Failed() {
    return failedKind;
}

int FaultSeam::OpenFiles() {
    return static_cast<int>(openFiles.size());
}

void FaultSeam::WaitsTake(std::chrono::nanoseconds each) {
    eachWait = each.count();
}

void FaultSeam::FlushWaitsTimeOut(int times) {
    flushWaitsToTimeOut = times;
}

void FaultSeam::RangeWaitsComeBackLast() {
    rangeWaitsLast = true;
}

void FaultSeam::FlushesComeBackLatestFirst() {
    flushesLatestFirst = true;
}

void FaultSeam::FilesOn(long type) {
    fileSystemType = type;
}

void FaultSeam::RangesFoundWrittenBack() {
    rangesWrittenBack = true;
}

std::vector<off_t> FaultSeam::WriteBackLengths() {
    return writeBackLengths;
}

std::vector<std::pair<off_t, off_t>> FaultSeam::Reservations() {
    return reservations;
}

void FaultSeam::QueueEnterFails(int error, long after, int times) {
    enterError = error;
    enterAfter = after;
    enterFailuresLeft = times;
    entriesMade = 0;
}

long FaultSeam::QueueEntries() {
    return entriesMade;
}

long FaultSeam::WithdrawnRequestsRun() {
    return withdrawnRun;
}

void FaultSeam::AnswersOwedWhenRefused(OwedAnswer answer, int error) {
    owedAnswer = answer;
    owedError = error;
}

std::vector<FaultSeam::Request> FaultSeam::OwedWhenRefused() {
    std::vector<Request> kinds;
    for (const Owed& owed : owedWhenRefused) {
        const bool whileWriting =
            owed.kind == Request::FileFlush && writtenAfter.count(owed.tag) != 0;
        kinds.push_back(whileWriting ? Request::FlushWhileWriting : owed.kind);
    }
    return kinds;
}

std::vector<FaultSeam::Flushed> FaultSeam::Flushes() {
    return flushes;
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
        openFiles.insert(fd);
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
    reservations.emplace_back(from, from + length);
    return posix::Reserve(fd, from, length);
}
void AdviseSequential(int fd) {
    posix::AdviseSequential(fd);
}
// Where the test's files lie is the machine's: the seam says what a test asks.
long FileSystemType(int fd) {
    (void)fd;
    return fileSystemType;
}
ssize_t Read(int fd, void* bytes, std::size_t count) {
    return InjectFault(SystemCall::Read) ? -1 : posix::Read(fd, bytes, count);
}
ssize_t Write(int fd, const void* bytes, std::size_t count) {
    WrittenTo(fd);
    return InjectFault(SystemCall::Write) ? -1 : posix::Write(fd, bytes, count);
}
int SyncFileRange(int fd, off_t from, off_t length, bool wait) {
    if (InjectFault(wait ? SystemCall::WaitForWriteBack : SystemCall::WriteBack)) {
        return -1;
    }
    if (wait) {
        heldClock += eachWait;
    } else {
        writeBackLengths.push_back(length);
    }
    return durable ? posix::SyncFileRange(fd, from, length, wait) : 0;
}
// Not written back yet, unless a test says so: whether the kernel is done with a range by the
// time it is waited for depends on the machine.
int IsWrittenBack(int fd, off_t from, off_t length) {
    (void)fd, (void)from, (void)length;
    return rangesWrittenBack ? 1 : 0;
}
int Fdatasync(int fd) {
    if (InjectFault(SystemCall::Fdatasync)) {
        return -1;
    }
    const int result = durable ? posix::Fdatasync(fd) : 0;
    if (result == 0) {
        flushes.push_back(FileOf(fd, false));
    }
    return result;
}
int Fsync(int fd) {
    if (InjectFault(SystemCall::Fsync)) {
        return -1;
    }
    const int result = durable ? posix::Fsync(fd) : 0;
    if (result == 0) {
        flushes.push_back(FileOf(fd, true));
    }
    return result;
}
int OpenFileLimit(std::uint64_t* limit) {
    return posix::OpenFileLimit(limit);
}
std::int64_t SteadyNanoseconds() {
    return heldClock;
}
// A failed close still releases the descriptor on Linux, so the injected one does too.
int Close(int fd) {
    const bool fault = InjectFault(SystemCall::Close);
    openFiles.erase(fd);
    for (const auto& [tag, named] : requestFds) {
        if (named == fd) {
            closedUnder.insert(tag);
        }
    }
    const int result = posix::Close(fd);
    if (fault) {
        errno = injectedError;
        return -1;
    }
    return result;
}
// Refused while the files are not made durable (the flushes are then made one by one, and
// skipped as every flush is) or while a test asks for the flushes one by one.
int FlushQueueOpen(unsigned entries) {
    if (!durable || queueRefused) {
        errno = ENOSYS;
        return -1;
    }
    return InjectFault(SystemCall::FlushQueueOpen) ? -1 : posix::FlushQueueOpen(entries);
}
// A failure armed for entering the queue comes from the kernel's entry, after the request was
// prepared, as the kernel's would.
int FlushQueueSubmit(int fd, bool whole, std::uint64_t tag) {
    const auto enter = [] {
        if (InjectFault(SystemCall::FlushSubmit) || EnterFails()) {
            return -errno;
        }
        return posix::FlushQueueEnter();
    };
    if (posix::FlushQueueSubmit(fd, whole, tag, enter) != 0) {
        withdrawn.insert(tag);
        return -1;
    }
    requestFiles[tag] = FileOf(fd, whole);
    Queued(tag, fd, false, 0);
    return 0;
}
// Counted as the wait it is, once; the failure armed for it comes back with its completion, as
// the device's would.
int FlushQueueSubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t tag) {
    const int armed = InjectFault(SystemCall::WaitForWriteBack) ? injectedError : 0;
    const auto enter = [] { return EnterFails() ? -errno : posix::FlushQueueEnter(); };
    if (posix::FlushQueueSubmitRangeWait(fd, from, length, tag, enter) != 0) {
        withdrawn.insert(tag);
        return -1;
    }
    heldClock += eachWait;
    Queued(tag, fd, true, armed);
    return 0;
}
// A flush that finished is counted once, as it is taken, so a run makes as many calls as the
// last; its result is what is failed, as a device's error would come back.
// A look that does not wait finds nothing done yet, and a wait times out as a test asked, at
// once, or takes what is done: a loaded machine's slow device gives no extra turn of the pump,
// nor a fast one a request back sooner.
// A look that does not wait does not enter the kernel, and so does not fail as an entry.
int FlushQueueTake(int waitMilliseconds, std::uint64_t* tag, int* result) {
    if (waitMilliseconds != 0 && EnterFails()) {
        return -1;
    }
    if (waitMilliseconds > 0 && flushWaitsToTimeOut > 0) {
        --flushWaitsToTimeOut;
        heldClock += std::int64_t{waitMilliseconds} * 1'000'000;
        return 0;
    }
    if (waitMilliseconds == 0 || done.empty()) {
        heldClock += std::int64_t{std::max(waitMilliseconds, 0)} * 1'000'000;
        return 0;
    }
    return TakeNextDone(tag, result);
}
// Read from the ring, as the kernel posted them, with no entry: what a wait finds done comes back
// as a wait in the queue would give it; answers lost never do, and once nothing else is left,
// the ring says so, unless they were never posted.
int FlushQueueTakePosted(int waitMilliseconds, std::uint64_t* tag, int* result) {
    const bool told = owedAnswer != FaultSeam::OwedAnswer::NeverPosted;
    if (waitMilliseconds == 0 || (done.empty() && (lost.empty() || !told))) {
        heldClock += std::int64_t{std::max(waitMilliseconds, 0)} * 1'000'000;
        return 0;
    }
    if (done.empty()) {
        errno = EOVERFLOW;
        return -1;
    }
    return TakeNextDone(tag, result);
}
// Nothing of a closed queue comes back: a tag withdrawn from it may be another queue's later.
void FlushQueueClose() {
    lost.clear();
    requestFiles.clear();
    done.clear();
    requestFds.clear();
    closedUnder.clear();
    withdrawn.clear();
    posix::FlushQueueClose();
}

} // namespace system
} // namespace segcore
