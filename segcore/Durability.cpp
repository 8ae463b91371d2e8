#include "segcore/Durability.h"

#include "segcore/FirstError.h"
#include "segcore/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace segcore {
namespace {

// Writeback of what is written starts every range, and the oldest range still under way is
// waited for once more than a few are: the copy goes at the device's pace with a few ranges
// queued at the device, what is left to wait for at the end stays small, and no single wait
// holds the window's events back for long on a slow disk (a range at 20 MB/s is 50 ms).
constexpr off_t WriteBackRange = off_t{1} << 20;

// Closed files wait for their commit together, so that many segments cost one commit of the
// file system's journal, not one each; this many at most, to keep few descriptors.
constexpr std::size_t MostWaiting = 32;

// What a call that starts writeback says when the file system has no such hint.
bool OnlyAHint(int error) {
    return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE;
}

} // namespace

void Durability::RangeQueue::Push(WritebackRange range) noexcept {
    ranges[(first + count++) % ranges.size()] = range;
}

Durability::WritebackRange Durability::RangeQueue::Pop() noexcept {
    const WritebackRange oldest = ranges[first];
    first = (first + 1) % ranges.size();
    --count;
    return oldest;
}

Durability::Durability() {
    waiting_.reserve(MostWaiting);
}

// Returns 0 or the errno of a writeback that failed. A failure the device reports here may
// not be reported again by a later flush, so it is never ignored, whatever its errno: whether
// the hint is had at all was settled by the call that started this range.
int Durability::WaitForOldest() noexcept {
    const WritebackRange oldest = inFlight_.Pop();
    return system::WriteBack(oldest.fd, oldest.from, oldest.length, true) == 0 ? 0 : errno;
}

int Durability::WaitForAll() noexcept {
    FirstError error;
    while (inFlight_.count > 0) {
        error.Keep(WaitForOldest());
    }
    return error.Error();
}

int Durability::StartWriteBack(int fd, WritebackState& file, bool last) noexcept {
    const off_t length = file.written - file.started;
    if (!file.hinted || length == 0 || (!last && length < WriteBackRange)) {
        return 0;
    }
    if (system::WriteBack(fd, file.started, length, false) != 0) {
        if (OnlyAHint(errno)) {
            file.hinted = false;
            return 0;
        }
        return errno;
    }
    inFlight_.Push({fd, file.started, length});
    file.started = file.written;
    while (inFlight_.count > MostInFlight) {
        if (const int error = WaitForOldest()) {
            return error;
        }
    }
    return 0;
}

void Durability::Forget(int fd) noexcept {
    const std::size_t total = inFlight_.count;
    for (std::size_t i = 0; i < total; ++i) {
        const WritebackRange range = inFlight_.Pop();
        if (range.fd != fd) {
            inFlight_.Push(range);
        }
    }
}

void Durability::Wait(int fd, std::string folder) noexcept {
    waiting_.push_back({fd, std::move(folder)}); // within the capacity reserved
}

int Durability::CommitIfDue(bool noneOpen) noexcept {
    return noneOpen || waiting_.size() == MostWaiting ? Commit() : 0;
}

// Waits for every range under way, then makes each waiting file durable, and each of their
// folders once; closes them all. Returns 0 or the first errno met.
int Durability::Commit() noexcept {
    FirstError error;
    error.Keep(WaitForAll());
    std::vector<std::string> folders;
    for (const Waiting& file : waiting_) {
        error.Check(system::Fdatasync(file.fd));
        error.Check(system::Close(file.fd));
        if (std::find(folders.begin(), folders.end(), file.folder) == folders.end()) {
            folders.push_back(file.folder);
        }
    }
    waiting_.clear();
    for (const std::string& name : folders) {
        const int folder =
            system::Open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (folder < 0) {
            error.Keep(errno);
            continue;
        }
        // EINVAL: this file system has no flush of a folder to offer.
        if (system::Fsync(folder) != 0 && errno != EINVAL) {
            error.Keep(errno);
        }
        error.Check(system::Close(folder));
    }
    return error.Error();
}

void Durability::Abandon() noexcept {
    inFlight_.count = 0;
    for (const Waiting& file : waiting_) {
        system::Close(file.fd);
    }
    waiting_.clear();
}

} // namespace segcore
