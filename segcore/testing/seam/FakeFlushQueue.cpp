#include "segcore/sys/PosixCalls.h"
#include "segcore/sys/SystemCalls.h"
#include "segcore/testing/seam/FaultSeam.h"
#include "segcore/testing/seam/SeamState.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

// The kernel's queue of flushes as the tests see it (io_uring): each request goes to the real
// queue at once, and is kept until a wait takes it back (SeamState.h).
namespace segcore {
namespace seam {
namespace {

Ring& Requests() {
    return state.held.ring;
}

// Every request carried out and not taken back is owed: noted, and given the answer asked.
void ApplyOwedAnswers() {
    QueueScript& queue = state.queue;
    auto& done = Requests().done;
    for (auto c = done.begin(); c != done.end();) {
        const auto file = Requests().requestFiles.find(c->tag);
        Owed owed{c->tag, FaultSeam::Request::RangeWait};
        if (file != Requests().requestFiles.end()) {
            owed.kind = file->second.whole ? FaultSeam::Request::FolderFlush
                                           : FaultSeam::Request::FileFlush;
        }
        queue.owedWhenRefused.push_back(owed);
        if (queue.owedAnswer == FaultSeam::OwedAnswer::Lost ||
            queue.owedAnswer == FaultSeam::OwedAnswer::NeverPosted) {
            Requests().lost.insert(c->tag);
            c = done.erase(c);
            continue;
        }
        if (queue.owedAnswer == FaultSeam::OwedAnswer::Failed) {
            c->result = queue.owedError;
        }
        ++c;
    }
}

bool EnterFails() {
    QueueScript& queue = state.queue;
    if (queue.enterFailuresLeft != 0 && queue.entriesMade >= queue.enterAfter) {
        if (queue.enterFailuresLeft > 0) {
            --queue.enterFailuresLeft;
        }
        if (!std::exchange(queue.refusalSeen, true)) {
            ApplyOwedAnswers();
        }
        errno = queue.enterError;
        return true;
    }
    ++queue.entriesMade;
    return false;
}

// A request that comes back: one withdrawn must never run.
void CameBack(std::uint64_t tag) {
    if (Requests().withdrawn.count(tag) != 0) {
        ++state.queue.withdrawnRun;
    }
}

// A request the kernel took, carried out now.
void Queued(std::uint64_t tag, int fd, bool rangeWait, int armed) {
    Requests().requestFds[tag] = fd;
    state.queue.mostUnderWay = std::max(state.queue.mostUnderWay, Requests().requestFds.size());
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
    Requests().done.push_back({tag, armed != 0 ? armed : result, rangeWait});
}

// The next completion to take back, as the test asked: in the order handed over; waits for
// ranges after everything else; or the waits first and then the flushes, the latest first.
std::vector<Completion>::iterator NextDone() {
    auto& done = Requests().done;
    if (state.queue.rangeWaitsLast) {
        const auto flush = std::find_if(done.begin(), done.end(),
                                        [](const Completion& c) { return !c.rangeWait; });
        return flush != done.end() ? flush : done.begin();
    }
    if (state.queue.flushesLatestFirst) {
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
    *result = Requests().closedUnder.erase(heldTag) != 0 ? EBADF : heldResult;
    Requests().requestFds.erase(heldTag);
    if (const auto file = Requests().requestFiles.find(heldTag);
        file != Requests().requestFiles.end()) {
        if (*result == 0) {
            state.flushes.push_back(file->second);
        }
        Requests().requestFiles.erase(file);
    }
    return 1;
}

// The next completion, its result what is failed, as a device's error would come back.
int TakeNextDone(std::uint64_t* tag, int* result) {
    const auto next = NextDone();
    Completion taken = *next;
    Requests().done.erase(next);
    if (!taken.rangeWait && InjectFault(SystemCall::FlushDone)) {
        taken.result = state.count.error;
    }
    return TakenBack(tag, result, taken.tag, taken.result);
}

// The clock moves by a wait's limit, as a wait that found nothing done took it.
void WaitedFor(int waitMilliseconds) {
    state.held.clock += std::int64_t{std::max(waitMilliseconds, 0)} * 1'000'000;
}

} // namespace

// A file's flush is one made while it is written if more is written to it before it is taken
// back.
void WrittenTo(int fd) {
    for (const auto& [tag, named] : Requests().requestFds) {
        if (named == fd) {
            state.queue.writtenAfter.insert(tag);
        }
    }
}

void ClosedUnder(int fd) {
    for (const auto& [tag, named] : Requests().requestFds) {
        if (named == fd) {
            Requests().closedUnder.insert(tag);
        }
    }
}

} // namespace seam

using seam::InjectFault;
using seam::state;

void FaultSeam::RefuseFlushQueue() {
    state.queue.refused = true;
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

void FaultSeam::FlushWaitsTimeOut(int times) {
    state.queue.waitsToTimeOut = times;
}

void FaultSeam::RangeWaitsComeBackLast() {
    state.queue.rangeWaitsLast = true;
}

void FaultSeam::FlushesComeBackLatestFirst() {
    state.queue.flushesLatestFirst = true;
}

void FaultSeam::QueueEnterFails(int error, long after, int times) {
    state.queue.enterError = error;
    state.queue.enterAfter = after;
    state.queue.enterFailuresLeft = times;
    state.queue.entriesMade = 0;
}

long FaultSeam::QueueEntries() {
    return state.queue.entriesMade;
}

std::size_t FaultSeam::MostRequestsUnderWay() {
    return state.queue.mostUnderWay;
}

unsigned FaultSeam::AnswersTheQueueHolds() {
    return state.queue.answersHeld;
}

long FaultSeam::WithdrawnRequestsRun() {
    return state.queue.withdrawnRun;
}

void FaultSeam::AnswersOwedWhenRefused(OwedAnswer answer, int error) {
    state.queue.owedAnswer = answer;
    state.queue.owedError = error;
}

std::vector<FaultSeam::Request> FaultSeam::OwedWhenRefused() {
    std::vector<Request> kinds;
    for (const seam::Owed& owed : state.queue.owedWhenRefused) {
        const bool whileWriting =
            owed.kind == Request::FileFlush && state.queue.writtenAfter.count(owed.tag) != 0;
        kinds.push_back(whileWriting ? Request::FlushWhileWriting : owed.kind);
    }
    return kinds;
}

namespace system {

// Refused while the files are not made durable (the flushes are then made one by one, and
// skipped as every flush is) or while a test asks for the flushes one by one.
int FlushQueueOpen(unsigned entries) {
    if (!state.durable || state.queue.refused) {
        errno = ENOSYS;
        return -1;
    }
    if (InjectFault(SystemCall::FlushQueueOpen) || posix::FlushQueueOpen(entries) != 0) {
        return -1;
    }
    state.queue.answersHeld = posix::flushRing.cq.ring_entries;
    return 0;
}
// A failure armed for entering the queue comes from the kernel's entry, after the request was
// prepared, as the kernel's would.
int FlushQueueSubmit(int fd, bool whole, std::uint64_t tag) {
    const auto enter = [] {
        if (InjectFault(SystemCall::FlushSubmit) || seam::EnterFails()) {
            return -errno;
        }
        return posix::FlushQueueEnter();
    };
    if (posix::FlushQueueSubmit(fd, whole, tag, enter) != 0) {
        state.held.ring.withdrawn.insert(tag);
        return -1;
    }
    state.held.ring.requestFiles[tag] = seam::FileOf(fd, whole);
    seam::Queued(tag, fd, false, 0);
    return 0;
}
// Counted as the wait it is, once; the failure armed for it comes back with its completion, as
// the device's would.
int FlushQueueSubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t tag) {
    const int armed = InjectFault(SystemCall::WaitForWriteBack) ? state.count.error : 0;
    const auto enter = [] { return seam::EnterFails() ? -errno : posix::FlushQueueEnter(); };
    if (posix::FlushQueueSubmitRangeWait(fd, from, length, tag, enter) != 0) {
        state.held.ring.withdrawn.insert(tag);
        return -1;
    }
    state.held.clock += state.eachWait;
    seam::Queued(tag, fd, true, armed);
    return 0;
}
// A flush that finished is counted once, as it is taken, so a run makes as many calls as the
// last; its result is what is failed, as a device's error would come back.
// A look that does not wait finds nothing done yet, and a wait times out as a test asked, at
// once, or takes what is done: a loaded machine's slow device gives no extra turn of the pump,
// nor a fast one a request back sooner.
// A look that does not wait does not enter the kernel, and so does not fail as an entry.
int FlushQueueTake(int waitMilliseconds, std::uint64_t* tag, int* result) {
    if (waitMilliseconds != 0 && seam::EnterFails()) {
        return -1;
    }
    if (waitMilliseconds > 0 && state.queue.waitsToTimeOut > 0) {
        --state.queue.waitsToTimeOut;
        seam::WaitedFor(waitMilliseconds);
        return 0;
    }
    if (waitMilliseconds == 0 || state.held.ring.done.empty()) {
        seam::WaitedFor(waitMilliseconds);
        return 0;
    }
    return seam::TakeNextDone(tag, result);
}
// Read from the ring, as the kernel posted them, with no entry: what a wait finds done comes back
// as a wait in the queue would give it; answers lost never do, and once nothing else is left,
// the ring says so, unless they were never posted.
int FlushQueueTakePosted(int waitMilliseconds, std::uint64_t* tag, int* result) {
    const seam::Ring& ring = state.held.ring;
    const bool told = state.queue.owedAnswer != FaultSeam::OwedAnswer::NeverPosted;
    if (waitMilliseconds == 0 || (ring.done.empty() && (ring.lost.empty() || !told))) {
        seam::WaitedFor(waitMilliseconds);
        return 0;
    }
    if (ring.done.empty()) {
        errno = EOVERFLOW;
        return -1;
    }
    return seam::TakeNextDone(tag, result);
}
// Nothing of a closed queue comes back: a tag withdrawn from it may be another queue's later.
void FlushQueueClose() {
    state.held.ring = {};
    posix::FlushQueueClose();
}

} // namespace system
} // namespace segcore
