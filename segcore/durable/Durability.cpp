#include "segcore/durable/Durability.h"

#include "segcore/report/EventPump.h"
#include "segcore/sys/SystemCalls.h"

#include <cerrno>
#include <cstdint>
#include <utility>

namespace segcore {
namespace {

// A wait for a range lets the window's events run at least this often: half of three frames
// (50 ms), so that a call that blocks after the wait still ends within them.
constexpr std::int64_t PumpEvery = 25'000'000; // nanoseconds

// What a call that starts writeback says when the file system has no such hint.
bool OnlyAHint(int error) {
    return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE;
}

// What a call that starts writeback says when it did not get to it now: a signal, or the
// kernel short of something for the moment.
bool NotStartedNow(int error) {
    return error == EINTR || error == EAGAIN;
}

} // namespace

Durability::Durability() : queue_(failed_), commit_(queue_, failed_, inFlight_, rangeWait_) {}

// A failure the device reports here may not be reported again by a later flush, so it is
// never ignored, whatever its errno: whether the hint is had at all was settled by the call
// that started this range. The range may be of a file whose number was closed already.
Failure Durability::WaitForOldest(EventPump* pump) {
    const WritebackRange oldest = inFlight_.PopOldest();
    const int error = WaitFor(oldest, pump);
    if (error == 0) {
        pace_.Waited(oldest.length, system::SteadyNanoseconds());
        return {};
    }
    if (const std::string* path = commit_.PathOf(oldest.fd)) {
        return RangeWaitFailure(error, *path, -1);
    }
    return RangeWaitFailure(error, {}, oldest.fd);
}

// Waits for a range's writeback; 0, the errno, or RangeWait::Unanswered. With a pump, the wait goes
// through the queue, which lets the events run whenever it lasts a while; the flushes that finish
// meanwhile are taken as usual. What the pump runs may end the operation, and with it this wait. A
// range the kernel says is written back already is not waited for: that would only cost a round
// trip through the queue, and a failure of its writeback stays with the file for its flush to
// report.
int Durability::WaitFor(const WritebackRange& range, EventPump* pump) {
    if (pump != nullptr) {
        queue_.Open();
    }
    if (pump == nullptr || !queue_.IsOpen()) {
        return system::SyncFileRange(range.fd, range.from, range.length, true) == 0 ? 0 : errno;
    }
    if (system::IsWrittenBack(range.fd, range.from, range.length) == 1) {
        return 0;
    }
    // Not handed over: waited for by the call, as without the queue. No pump runs before the
    // request is in the queue, as what it runs could close the file.
    std::uint64_t tag = 0;
    if (!commit_.CheckHanded(queue_.SubmitRangeWait(range.fd, range.from, range.length, &tag))) {
        return system::SyncFileRange(range.fd, range.from, range.length, true) == 0 ? 0 : errno;
    }
    rangeWait_ = {tag, range, true, 0};
    // Flushes that finish meanwhile do not put the next pump off.
    std::int64_t pumped = system::SteadyNanoseconds();
    while (rangeWait_.pending && rangeWait_.tag == tag) {
        const std::int64_t left = PumpEvery - (system::SteadyNanoseconds() - pumped);
        const bool took = left > 0 && commit_.Take(static_cast<int>((left + 999'999) / 1'000'000));
        if (rangeWait_.pending && !took) {
            pump->Pump();
            pumped = system::SteadyNanoseconds();
        }
    }
    return rangeWait_.tag == tag ? rangeWait_.result : 0;
}

Failure Durability::StartWriteBack(int fd, const std::string& path, WritebackState& file,
                                   bool last) noexcept {
    const off_t length = file.written - file.started;
    if (!file.hinted || length == 0 || (!last && length < pace_.Range())) {
        return {};
    }
    int started = system::SyncFileRange(fd, file.started, length, false);
    if (started != 0 && NotStartedNow(errno)) {
        started = system::SyncFileRange(fd, file.started, length, false);
    }
    if (started != 0) {
        // Tried twice: the range is left to the file's flush, which writes it all the same.
        if (NotStartedNow(errno)) {
            file.started = file.written;
            return {};
        }
        // Only the first call on a file may find the hint unsupported: once it was had, the
        // same errno is the device's.
        if (OnlyAHint(errno) && file.started == 0) {
            file.hinted = false;
            return {};
        }
        return {"cannot write", path, errno};
    }
    inFlight_.Push({fd, file.started, length});
    file.started = file.written;
    if (!last) {
        commit_.FlushWhileWriting(fd, path, file);
    }
    return {};
}

Failure Durability::WaitForRanges(EventPump* pump) {
    while (inFlight_.TooMany(pace_.Range())) {
        if (Failure failed = WaitForOldest(pump)) {
            return failed;
        }
    }
    return {};
}

Failure Durability::Close(int fd, std::string path) noexcept {
    inFlight_.Forget(fd);
    return queue_.CloseWhenFree(fd, std::move(path));
}

void Durability::HoldUntilDurable(int fd, std::string path, std::string folder, off_t bytes,
                                  bool onFuse) noexcept {
    commit_.HoldUntilDurable(fd, std::move(path), std::move(folder), bytes, onFuse);
}

// What the next operation finds out afresh: whether the kernel grants the queue (a refusal may
// have been for the moment only), and the device's pace (its files may be on another device).
void Durability::EndOperation() noexcept {
    queue_.End();
    rangeWait_.pending = false;
    pace_.Reset();
    commit_.EndOperation();
}

Failure Durability::Report() noexcept {
    Failure failed = std::move(failed_.First());
    failed_ = FirstError{};
    return failed;
}

Failure Durability::CommitDueGroups(EventPump* pump) {
    failed_.Keep(WaitForRanges(pump));
    commit_.CommitDueGroups(pump);
    return Report();
}

Failure Durability::FlushAll(EventPump* pump) {
    failed_.Keep(WaitForRanges(pump));
    commit_.FlushAll(pump);
    return Report();
}

Failure Durability::FlushAllAndEndOperation(EventPump* pump) {
    lastCloseUnderWay_ = true;
    struct Over {
        bool& underWay;
        ~Over() { underWay = false; }
    } over{lastCloseUnderWay_};
    failed_.Keep(WaitForRanges(pump));
    commit_.FlushAll(pump);
    EndOperation();
    return Report();
}

// The queue is closed first, so that what the kernel has not got to yet is dropped with it
// rather than run on a descriptor closed here, or on the file that takes its number. A last close
// whose pump this was called from goes on once the pump returns, and reports what it dropped.
void Durability::Abandon() noexcept {
    EndOperation();
    inFlight_.Clear();
    Failure dropped = commit_.Abandon();
    failed_ = FirstError{};
    if (lastCloseUnderWay_) {
        failed_.Keep(std::move(dropped));
    }
}

} // namespace segcore
