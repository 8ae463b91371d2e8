#pragma once

#include "segcore/report/FirstError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Inside the engine (segcore/durable/Durability.h): the kernel's queue of flushes (io_uring) for
// one operation, and what each of its answers means. EINTR, EAGAIN and EBUSY from entering it say
// "not now": the caller takes the completions, lets the window's events run and tries again, a
// bounded number of times in a row. Any other failure, or the tries used up, refuses the queue
// for the rest of the operation: nothing more is handed to it (an entry prepared for a request
// that was not handed over is withdrawn, so it never runs), and the caller makes what it had not
// handed over the plain way. A failure to enter the queue is never a file's: the request did not
// get to it. What the refused queue had taken is still owed: its answers are read from the ring
// without entering the kernel, and the queue closes once none is owed. A plain flush after a
// request whose answer is lost proves nothing (the kernel reports a writeback error to an open
// file once): where the ring cannot give the answers any more, the queue closes and the caller
// fails what they were for.
//
// The kernel looks a descriptor up only when it gets to a request, so a descriptor stays open
// while a request in the queue names it: the request could otherwise find it closed, or another
// file under its number. Every descriptor a request may have named is closed through
// CloseWhenFree.
namespace segcore {

class FlushQueue {
public:
    // Waits in a row that find no answer a refused queue owes, after which those it still owes
    // count as lost. Its callers wait at most 25 ms at a time (FlushWait, PumpEvery): about two
    // minutes, as long as the kernel lets a task stay blocked before it reports it hung
    // (hung_task_timeout_secs). Counted, not timed, so a test's seam decides when it is reached.
    static constexpr int MostOwedWaits = 4800;

    // A failure to close a descriptor whose close was put off is kept in `failed`.
    explicit FlushQueue(FirstError& failed);
    FlushQueue(const FlushQueue&) = delete;
    FlushQueue& operator=(const FlushQueue&) = delete;

    // Opens the queue, unless this operation opened it already or had it refused.
    void Open() noexcept;
    bool IsOpen() const noexcept { return state_ == State::Open; }
    // Refused at its opening or by a later answer, until the operation ends.
    bool IsRefused() const noexcept {
        return state_ == State::Answering || state_ == State::Refused;
    }
    // Whether a request handed over is not taken back yet: its answer is still to come.
    bool Owes() const noexcept { return !named_.empty(); }
    // Hands the kernel a flush of `fd` (with `whole`, as fsync), or a wait for a range's
    // writeback; `tag` is what comes back with its completion. False when it was not handed
    // over: not now, or the queue is refused from now on.
    bool SubmitFlush(int fd, bool whole, std::uint64_t* tag) noexcept;
    bool SubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t* tag) noexcept;
    // Takes one completion: 1 with its tag and result (0 or an errno), 0 when none came within
    // `waitMilliseconds`, -1 when the queue failed (not now, or refused from now on). Once
    // refused, while it owes answers, these are read without entering the kernel; -1 there says
    // they are lost (or MostOwedWaits found none): the queue closed, and owes nothing any more.
    int Take(int waitMilliseconds, std::uint64_t* tag, int* result) noexcept;
    // The operation is over: the queue closed, what it still held dropped, and every descriptor
    // waiting for that closed; the next operation asks the kernel afresh (a refusal may have
    // been for the moment only).
    void End() noexcept;

    // Closes `fd` now, or, while a request in the queue names it, once none does (taken back,
    // or dropped with the queue: then at the next CloseFreed). A failure of the close is
    // `path`'s; that of a close now is returned.
    Failure CloseWhenFree(int fd, std::string path) noexcept;
    // Whether a request in the queue names `fd`.
    bool Names(int fd) const noexcept;
    // The path of `fd` while its close is put off; null when it is not.
    const std::string* Closing(int fd) const noexcept;
    // Closes the descriptors put off that no request names any more.
    void CloseFreed() noexcept;
    std::size_t ClosesPutOff() const noexcept { return closing_.size(); }

private:
    bool Answered(int result) noexcept;
    bool NoteIfHanded(bool handed, int fd, std::uint64_t tag) noexcept;
    void TookBack(std::uint64_t tag) noexcept;
    void Refuse() noexcept;
    void DropAll() noexcept;

    // Answering: refused, its ring still read for the answers it owes.
    enum class State { Closed, Open, Answering, Refused };
    State state_ = State::Closed;
    int failures_ = 0;  // entries that failed not now, in a row
    int owedWaits_ = 0; // waits for owed answers that found none, in a row
    std::uint64_t nextTag_ = 0;
    struct Request {
        std::uint64_t tag;
        int fd;
    };
    std::vector<Request> named_; // handed over, not taken back
    struct PutOff {
        int fd;
        std::string path;
    };
    std::vector<PutOff> closing_;
    FirstError& failed_;
};

} // namespace segcore
