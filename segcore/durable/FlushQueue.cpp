#include "segcore/durable/FlushQueue.h"

#include "segcore/durable/WithinCapacity.h"
#include "segcore/sys/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace segcore {
namespace {

// Room for the flushes under way and their folders', taken back at least as fast.
constexpr unsigned QueueEntries = 128;
// Tries in a row that the kernel answers "not now" before the queue counts as refused.
constexpr int MostEntryFailures = 8;
// Requests under way at once: what the engine hands over stays well within this.
constexpr std::size_t MostRequests = 2 * QueueEntries;

// What the kernel's queue says when it cannot take an entry now but may later: a signal, the
// kernel short of memory, its completions not taken yet.
bool NotNow(int error) {
    return error == EINTR || error == EAGAIN || error == EBUSY;
}

} // namespace

FlushQueue::FlushQueue(FirstError& failed) : failed_(failed) {
    named_.reserve(MostRequests);
    closing_.reserve(MostRequests);
}

void FlushQueue::Open() noexcept {
    if (state_ == State::Closed) {
        state_ = system::FlushQueueOpen(QueueEntries) == 0 ? State::Open : State::Refused;
    }
}

// Nothing in a closed queue runs any more: no request names a descriptor.
void FlushQueue::DropAll() noexcept {
    system::FlushQueueClose();
    named_.clear();
    failures_ = 0;
    owedWaits_ = 0;
}

// What was handed over is still answered: the ring stays until nothing is owed.
void FlushQueue::Refuse() noexcept {
    if (named_.empty()) {
        DropAll();
        state_ = State::Refused;
    } else {
        state_ = State::Answering;
    }
}

// `result`: 0, or -1 and errno.
bool FlushQueue::Answered(int result) noexcept {
    if (result == 0) {
        failures_ = 0;
        return true;
    }
    if (!NotNow(errno) || ++failures_ >= MostEntryFailures) {
        Refuse();
    }
    return false;
}

// A request handed over names its descriptor until it is taken back.
bool FlushQueue::NoteIfHanded(bool handed, int fd, std::uint64_t tag) noexcept {
    if (handed) {
        PushWithinCapacity(named_, {tag, fd});
    }
    return handed;
}

bool FlushQueue::SubmitFlush(int fd, bool whole, std::uint64_t* tag) noexcept {
    *tag = nextTag_++;
    return IsOpen() && NoteIfHanded(Answered(system::FlushQueueSubmit(fd, whole, *tag)), fd, *tag);
}

bool FlushQueue::SubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t* tag) noexcept {
    *tag = nextTag_++;
    return IsOpen() &&
           NoteIfHanded(Answered(system::FlushQueueSubmitRangeWait(fd, from, length, *tag)), fd,
                        *tag);
}

// A look that finds nothing says nothing of the queue; only a completion taken shows that
// entering it works again.
int FlushQueue::Take(int waitMilliseconds, std::uint64_t* tag, int* result) noexcept {
    if (state_ == State::Answering) {
        int taken = system::FlushQueueTakePosted(waitMilliseconds, tag, result);
        if (taken == 0 && waitMilliseconds != 0 && ++owedWaits_ >= MostOwedWaits) {
            taken = -1; // waited for long enough: as lost
        }
        if (taken != 0) {
            owedWaits_ = 0;
            if (taken == 1) {
                TookBack(*tag);
            } else {
                named_.clear(); // lost: the caller fails what they were for
            }
            Refuse();
        }
        return taken;
    }
    if (!IsOpen()) {
        return 0;
    }
    const int taken = system::FlushQueueTake(waitMilliseconds, tag, result);
    if (taken < 0) {
        Answered(-1);
    } else if (taken == 1) {
        failures_ = 0;
        TookBack(*tag);
    }
    return taken;
}

void FlushQueue::TookBack(std::uint64_t tag) noexcept {
    std::erase_if(named_, [tag](const Request& r) { return r.tag == tag; });
}

// Only an abandoned operation ends with answers owed: what they were for has failed already.
void FlushQueue::End() noexcept {
    if (state_ == State::Open || state_ == State::Answering) {
        DropAll();
    }
    state_ = State::Closed;
    CloseFreed();
}

bool FlushQueue::Names(int fd) const noexcept {
    return std::any_of(named_.begin(), named_.end(), [fd](const Request& r) { return r.fd == fd; });
}

Failure FlushQueue::CloseWhenFree(int fd, std::string path) noexcept {
    if (Names(fd)) {
        PushWithinCapacity(closing_, {fd, std::move(path)});
        return {};
    }
    FirstError closed;
    closed.CheckClose(system::Close(fd), "cannot close", path);
    return std::move(closed.First());
}

const std::string* FlushQueue::Closing(int fd) const noexcept {
    const auto file = std::find_if(closing_.begin(), closing_.end(),
                                   [fd](const PutOff& f) { return f.fd == fd; });
    return file == closing_.end() ? nullptr : &file->path;
}

void FlushQueue::CloseFreed() noexcept {
    const auto freed = std::partition(closing_.begin(), closing_.end(),
                                      [this](const PutOff& f) { return Names(f.fd); });
    for (auto file = freed; file != closing_.end(); ++file) {
        failed_.CheckClose(system::Close(file->fd), "cannot close", file->path);
    }
    closing_.erase(freed, closing_.end());
}

} // namespace segcore
