#pragma once

#include <cstdint>
#include <sys/types.h>

// Inside the engine (segcore/Durability.h): the kernel's queue of flushes (io_uring) for one
// operation, and what each of its answers means. EINTR, EAGAIN and EBUSY from entering it say
// "not now": the caller takes the completions, lets the window's events run and tries again, a
// bounded number of times in a row. Any other failure, or the tries used up, refuses the queue
// for the rest of the operation: it is closed, so that nothing handed to it runs any more, and
// the caller makes what it had not confirmed the plain way. A failure to enter the queue is
// never a file's: the request did not get to it.
namespace segcore {

class FlushQueue {
public:
    FlushQueue() = default;
    FlushQueue(const FlushQueue&) = delete;
    FlushQueue& operator=(const FlushQueue&) = delete;

    // Opens the queue, unless this operation opened it already or had it refused.
    void Open() noexcept;
    bool IsOpen() const noexcept { return state_ == State::Open; }
    // Refused at its opening or by a later answer, until the operation ends.
    bool IsRefused() const noexcept { return state_ == State::Refused; }
    // Hands the kernel a flush of `fd` (with `whole`, as fsync), or a wait for a range's
    // writeback; `tag` is what comes back with its completion. False when it was not handed
    // over: not now, or the queue is refused from now on.
    bool SubmitFlush(int fd, bool whole, std::uint64_t* tag) noexcept;
    bool SubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t* tag) noexcept;
    // Takes one completion: 1 with its tag and result (0 or an errno), 0 when none came within
    // `waitMilliseconds`, -1 when the queue failed (not now, or refused from now on).
    int Take(int waitMilliseconds, std::uint64_t* tag, int* result) noexcept;
    // The operation is over: the queue closed and what it still held dropped; the next one
    // asks the kernel afresh (a refusal may have been for the moment only).
    void End() noexcept;

private:
    bool Answered(int result) noexcept;

    enum class State { Closed, Open, Refused };
    State state_ = State::Closed;
    int failures_ = 0; // entries that failed not now, in a row
    std::uint64_t nextTag_ = 0;
};

} // namespace segcore
