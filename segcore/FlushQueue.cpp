#include "segcore/FlushQueue.h"

#include "segcore/SystemCalls.h"

#include <cerrno>

namespace segcore {
namespace {

// Room for the flushes under way and their folders', taken back at least as fast.
constexpr unsigned QueueEntries = 128;
// Tries in a row that the kernel answers "not now" before the queue counts as refused.
constexpr int MostEntryFailures = 8;

// What the kernel's queue says when it cannot take an entry now but may later: a signal, the
// kernel short of memory, its completions not taken yet.
bool NotNow(int error) {
    return error == EINTR || error == EAGAIN || error == EBUSY;
}

} // namespace

void FlushQueue::Open() noexcept {
    if (state_ == State::Closed) {
        state_ = system::FlushQueueOpen(QueueEntries) == 0 ? State::Open : State::Refused;
    }
}

// `result`: 0, or -1 and errno.
bool FlushQueue::Answered(int result) noexcept {
    if (result == 0) {
        failures_ = 0;
        return true;
    }
    if (!NotNow(errno) || ++failures_ >= MostEntryFailures) {
        system::FlushQueueClose();
        state_ = State::Refused;
        failures_ = 0;
    }
    return false;
}

bool FlushQueue::SubmitFlush(int fd, bool whole, std::uint64_t* tag) noexcept {
    *tag = nextTag_++;
    return IsOpen() && Answered(system::FlushQueueSubmit(fd, whole, *tag));
}

bool FlushQueue::SubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t* tag) noexcept {
    *tag = nextTag_++;
    return IsOpen() && Answered(system::FlushQueueSubmitRangeWait(fd, from, length, *tag));
}

// A look that finds nothing says nothing of the queue; only a completion taken shows that
// entering it works again.
int FlushQueue::Take(int waitMilliseconds, std::uint64_t* tag, int* result) noexcept {
    if (!IsOpen()) {
        return 0;
    }
    const int taken = system::FlushQueueTake(waitMilliseconds, tag, result);
    if (taken < 0) {
        Answered(-1);
    } else if (taken == 1) {
        failures_ = 0;
    }
    return taken;
}

void FlushQueue::End() noexcept {
    if (state_ == State::Open) {
        system::FlushQueueClose();
    }
    state_ = State::Closed;
    failures_ = 0;
}

} // namespace segcore
