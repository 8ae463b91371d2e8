#include "segcore/durable/GroupCommit.h"

#include "segcore/durable/WithinCapacity.h"
#include "segcore/report/EventPump.h"
#include "segcore/sys/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <utility>

namespace segcore {
namespace {

// A group is this many bytes, or this many files, to keep few descriptors. The copy waits for
// flushes handed over only while more than the budget of bytes is not flushed yet, or too many
// flushes are under way. A group is submitted when it is complete and its flush overlaps the
// writing of the next segments; as the ranges were written back at the device's pace already,
// what is left to flush at the last close stays small.
constexpr off_t MinGroup = off_t{32} << 20;
constexpr std::size_t MostWaiting = 32;
constexpr off_t MostUnflushed = off_t{64} << 20;
constexpr std::size_t MostFlushing = 64;
// A file is flushed while it is written too, each time this much more was written and its last
// such flush is done: the flush at its close then has little left (a joined file is one file),
// and the device writes out in step with the copy (measured: 16 MiB beat 32 and 64 MiB).
constexpr off_t FlushWhileWritingEvery = off_t{16} << 20;
// A wait for a flush gives up after this many milliseconds to let the window's events run, and
// waits again: a flush may take seconds on a slow device. Half of three frames (50 ms), so that
// what runs between two waits still leaves the window's events running within them.
constexpr int FlushWait = 25;

// The files held open for their flushes take at most half the descriptors the process is
// granted: the rest is left to the standard streams, the two file numbers, the queue, a folder
// being flushed and what the window's toolkit holds (at a limit of 32, 16 are left for them).
// Should that not be enough, an open that finds no descriptor left settles what waits first.
std::size_t HeldGranted() noexcept {
    std::uint64_t limit = 0;
    if (system::OpenFileLimit(&limit) != 0) {
        return MostWaiting;
    }
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(limit / 2, 1, SIZE_MAX));
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool NoDescriptorLeft(int error) {
    return error == EMFILE || error == ENFILE;
}

// A flush or wait that a refused queue took and can no longer answer.
constexpr const char* NotConfirmed = "its flush could not be confirmed";

Failure NotConfirmedFailure(bool folder, std::string path) noexcept {
    return {folder ? "cannot sync folder" : "cannot sync", std::move(path), 0, NotConfirmed};
}

// Flushes that a signal interrupts are asked again, this many times in a row at most.
constexpr int MostInterrupted = 8;

Failure FlushFailure(bool folder, const std::string& path, int result) {
    if (result == 0 || (folder && result == EINVAL)) {
        return {}; // EINVAL from a folder: this file system has no flush of a folder to offer
    }
    return {folder ? "cannot sync folder" : "cannot sync", path, result};
}

} // namespace

GroupCommit::GroupCommit(FlushQueue& queue, FirstError& failed, RangesUnderWay& ranges,
                         RangeWait& wait)
    : queue_(queue), failed_(failed), ranges_(ranges), rangeWait_(wait) {
    flushing_.reserve(MostFlushing + 2 * MostWaiting + 2);
    waiting_.reserve(MostWaiting + flushing_.capacity()); // the flushes a refusal gives back too
    folders_.reserve(flushing_.capacity());
}

void GroupCommit::HoldUntilDurable(int fd, std::string path, std::string folder, off_t bytes,
                                   bool onFuse) noexcept {
    if (mostHeld_ == 0) {
        mostHeld_ = HeldGranted();
    }
    onFuse_ = onFuse_ || onFuse;
    PushWithinCapacity(waiting_, {fd, std::move(path), std::move(folder), bytes});
    waitingBytes_ += bytes;
}

void GroupCommit::FlushWhileWriting(int fd, const std::string& path,
                                    WritebackState& file) noexcept {
    if (!file.flushWhileWriting || file.written - file.flushed < FlushWhileWritingEvery) {
        return;
    }
    while (Take(0)) {
    }
    const bool underWay = FlushWhileWritingUnderWay(fd);
    queue_.Open();
    if (underWay || !queue_.IsOpen()) {
        return;
    }
    std::string named;
    try {
        named = path;
    } catch (const std::bad_alloc&) {
        return; // only a help: the flush at its close makes all of it durable all the same
    }
    // A failure to enter the queue is not the file's.
    std::uint64_t tag = 0;
    if (!CheckHanded(queue_.SubmitFlush(fd, false, &tag))) {
        return;
    }
    PushWithinCapacity(flushing_, {tag, fd, std::move(named), 0, false, true});
    file.flushed = file.written;
}

bool GroupCommit::CheckHanded(bool handed) noexcept {
    if (!handed) {
        FailIfAnswersLost();
    }
    return handed;
}

// Where the queue was refused and can give no more answers, what it owed is not confirmed, and a
// plain flush after it would prove nothing (the kernel reports a writeback error to an open file
// once), so each file, folder and range it was for fails.
void GroupCommit::FailIfAnswersLost() noexcept {
    if (!queue_.IsRefused() || queue_.Owes()) {
        return;
    }
    for (Flushing& flush : flushing_) {
        Failure lost = NotConfirmedFailure(flush.folder, flush.path);
        if (flush.open) {
            failed_.Keep(std::move(lost)); // its close reports it
        } else {
            Finish(flush.fd, std::move(flush.path), flush.folder, std::move(lost));
        }
    }
    flushing_.clear();
    flushingBytes_ = 0;
    if (rangeWait_.pending) {
        RangeWaitBack(RangeWait::Unanswered);
    }
    queue_.CloseFreed();
}

void GroupCommit::NoteFolder(const std::string& folder) noexcept {
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
        try {
            folders_.push_back(folder);
        } catch (const std::bad_alloc&) {
            failed_.Keep(ENOMEM, "cannot sync folder", folder);
        }
    }
}

// Takes the next folder to flush as `name` and opens it. Where the process has no descriptor
// left while flushes are in the queue, the folder stays noted for the next try, made once the
// caller took some back (which closes their files) and let the window's events run: `later`.
// Otherwise the open is tried once more; -1, its failure kept, where it cannot.
GroupCommit::OpenedFolder GroupCommit::OpenNextFolder(std::string* name) noexcept {
    *name = std::move(folders_.back());
    folders_.pop_back();
    int folder = system::Open(name->c_str(), FolderFlags);
    if (folder < 0 && NoDescriptorLeft(errno)) {
        if (queue_.IsOpen() && !flushing_.empty()) {
            PushWithinCapacity(folders_, std::move(*name)); // where it was
            return {.later = true};
        }
        folder = system::Open(name->c_str(), FolderFlags);
    }
    if (folder < 0) {
        failed_.Keep(errno, "cannot open folder", *name);
    }
    return {.fd = folder};
}

// Hands the kernel each waiting file's flush, oldest first, and then, with `folders`, their
// folders' (once each); stops where entering the queue fails, the rest left for the next try.
// Without the queue, the files stay waiting for FlushOneNow.
void GroupCommit::Submit(bool folders) noexcept {
    if (waiting_.empty() && (folders_.empty() || !folders)) {
        return;
    }
    queue_.Open();
    // Where one daemon serves the file system (FUSE), a folder opened once the files' flushes are
    // handed over would wait behind them there, without a pump: the first is opened before, its
    // flush handed over after theirs as the others are.
    std::string early;
    OpenedFolder earlyFolder{.later = true}; // none taken: each folder noted as it comes
    if (folders && onFuse_ && queue_.IsOpen() && !waiting_.empty()) {
        NoteFolder(waiting_.front().folder);
        earlyFolder = OpenNextFolder(&early);
    }
    while (queue_.IsOpen() && !waiting_.empty()) {
        Waiting& file = waiting_.front();
        std::uint64_t tag = 0;
        if (!CheckHanded(queue_.SubmitFlush(file.fd, false, &tag))) {
            break;
        }
        if (earlyFolder.later || file.folder != early) {
            NoteFolder(file.folder);
        }
        PushWithinCapacity(flushing_, {tag, file.fd, std::move(file.path), file.bytes, false});
        flushingBytes_ += file.bytes;
        waitingBytes_ -= file.bytes;
        waiting_.erase(waiting_.begin());
    }
    // Hands over a folder's flush once every file's is; false, the folder closed and noted
    // again, where that cannot be now.
    const auto hand = [this](int folder, std::string name) noexcept {
        std::uint64_t tag = 0;
        if (!queue_.IsOpen() || !waiting_.empty() ||
            !CheckHanded(queue_.SubmitFlush(folder, true, &tag))) {
            failed_.CheckClose(system::Close(folder), "cannot close folder", name);
            NoteFolder(name);
            return false;
        }
        PushWithinCapacity(flushing_, {tag, folder, std::move(name), 0, true});
        return true;
    };
    if (earlyFolder.fd >= 0 && !hand(earlyFolder.fd, std::move(early))) {
        return;
    }
    while (folders && queue_.IsOpen() && waiting_.empty() && !folders_.empty()) {
        std::string name;
        const OpenedFolder folder = OpenNextFolder(&name);
        if (folder.later) {
            return;
        }
        if (folder.fd >= 0 && !hand(folder.fd, std::move(name))) {
            return;
        }
    }
}

// A complete group: handed to the kernel, tried again while entering the queue fails for the
// moment, or, without the queue, flushed file by file; the pump runs between tries. Its folders
// are flushed by the last close, once for all groups: where a folder's flush is one of the
// whole device (exFAT through FUSE), one per group costs as much as a file's.
void GroupCommit::Commit(EventPump* pump) {
    Submit(false);
    while (!waiting_.empty()) {
        if (queue_.IsOpen()) {
            Take(FlushWait);
        } else {
            FlushOneNow();
        }
        if (pump != nullptr) {
            pump->Pump();
        }
        Submit(false);
    }
}

// The descriptors held for flushes: waiting files, the files and folders in the queue, and the
// files flushed that a request still names.
std::size_t GroupCommit::Held() const noexcept {
    const auto inQueue = std::count_if(flushing_.begin(), flushing_.end(),
                                       [](const Flushing& f) { return !f.open; });
    return waiting_.size() + static_cast<std::size_t>(inQueue) + queue_.ClosesPutOff();
}

// Closes what a flush was made for; keeps the flush's or the close's failure.
void GroupCommit::Finish(int fd, std::string path, bool folder, Failure flushed) noexcept {
    failed_.Keep(std::move(flushed));
    if (folder) {
        failed_.CheckClose(system::Close(fd), "cannot close folder", path);
        return;
    }
    ranges_.Forget(fd); // its flush waited for every range of it
    failed_.Keep(queue_.CloseWhenFree(fd, std::move(path)));
}

bool GroupCommit::FlushWhileWritingUnderWay(int fd) const noexcept {
    return std::any_of(flushing_.begin(), flushing_.end(),
                       [fd](const Flushing& f) { return f.open && f.fd == fd; });
}

// The wait for a range is back with `result`. When its file was flushed meanwhile, the wait's
// failure is reported as the file's.
void GroupCommit::RangeWaitBack(int result) noexcept {
    rangeWait_.pending = false;
    rangeWait_.result = result;
    if (const std::string* path = queue_.Closing(rangeWait_.range.fd)) {
        rangeWait_.result = 0;
        failed_.Keep(RangeWaitFailure(result, *path, -1));
    }
}

Failure RangeWaitFailure(int result, const std::string& path, int fd) noexcept {
    if (result == RangeWait::Unanswered) {
        return {"cannot sync", path, 0, NotConfirmed, fd};
    }
    return {"cannot write", path, result, nullptr, fd};
}

// A queue that fails is no failure of its files: see FlushQueue. A refused one still gives back
// what it owes.
bool GroupCommit::Take(int waitMilliseconds) noexcept {
    if ((!queue_.IsOpen() && !queue_.Owes()) || (flushing_.empty() && !rangeWait_.pending)) {
        return false;
    }
    std::uint64_t tag = 0;
    int result = 0;
    const int taken = queue_.Take(waitMilliseconds, &tag, &result);
    if (taken != 1) {
        FailIfAnswersLost();
        return false;
    }
    if (rangeWait_.pending && tag == rangeWait_.tag) {
        RangeWaitBack(result);
    } else if (const auto flush = std::find_if(flushing_.begin(), flushing_.end(),
                                               [tag](const Flushing& f) { return f.tag == tag; });
               flush != flushing_.end()) {
        Flushing done = std::move(*flush);
        flushing_.erase(flush);
        flushingBytes_ -= done.bytes;
        if (done.open) {
            failed_.Keep(result, "cannot sync", done.path);
        } else {
            Failure flushed = FlushFailure(done.folder, done.path, result);
            Finish(done.fd, std::move(done.path), done.folder, std::move(flushed));
        }
    } // else not ours: nothing else uses the queue
    queue_.CloseFreed();
    return true;
}

// Without the queue: flushes the oldest waiting file now, or once none waits, one of their
// folders. One that a signal interrupts stays where it was, to be asked again after the caller
// pumps.
void GroupCommit::FlushOneNow() noexcept {
    if (!waiting_.empty()) {
        const int result = system::Fdatasync(waiting_.front().fd) == 0 ? 0 : errno;
        if (Interrupted(result)) {
            return;
        }
        Waiting file = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        waitingBytes_ -= file.bytes;
        Failure flushed = FlushFailure(false, file.path, result);
        Finish(file.fd, std::move(file.path), false, std::move(flushed));
        NoteFolder(file.folder);
        return;
    }
    std::string name;
    if (const int folder = OpenNextFolder(&name).fd; folder >= 0) {
        const int result = system::Fsync(folder) == 0 ? 0 : errno;
        if (Interrupted(result)) {
            failed_.CheckClose(system::Close(folder), "cannot close folder", name);
            PushWithinCapacity(folders_, std::move(name)); // where it was
            return;
        }
        Failure flushed = FlushFailure(true, name, result);
        Finish(folder, std::move(name), true, std::move(flushed));
    }
}

// Whether a flush answered EINTR, to be asked again: a bounded number of times in a row, the
// last answer then being the file's.
bool GroupCommit::Interrupted(int result) noexcept {
    if (result == EINTR && ++interrupted_ < MostInterrupted) {
        return true;
    }
    interrupted_ = 0;
    return false;
}

// Once the files held reach what the process grants, the flushes are waited for until half of
// that is held, so that the next files still close in groups. Files on FUSE make a group by
// their number alone: where a daemon that serves one request at a time flushes the whole device
// for each (FUSE), a flush while the next file is written holds that back, and writes out less.
// Their group is waited for whole, pumping: the next file's opening would otherwise wait behind
// it in the daemon, with no pump.
void GroupCommit::CommitDueGroups(EventPump* pump) {
    const bool full = mostHeld_ != 0 && Held() >= mostHeld_;
    bool committed = false;
    if ((waitingBytes_ >= MinGroup && !onFuse_) || waiting_.size() >= MostWaiting || full) {
        Commit(pump);
        committed = true;
    }
    while (Take(0)) {
    }
    while (!flushing_.empty() &&
           (flushingBytes_ + waitingBytes_ > MostUnflushed || flushing_.size() > MostFlushing ||
            (full && Held() > mostHeld_ / 2) || (committed && onFuse_))) {
        Take(FlushWait);
        if (pump != nullptr) {
            pump->Pump();
        }
    }
}

// What entering the queue could not hand over is tried again after each wait.
void GroupCommit::FlushAll(EventPump* pump) {
    Submit(true);
    while (!flushing_.empty() || !waiting_.empty() || !folders_.empty() || rangeWait_.pending) {
        if (queue_.IsOpen()) {
            Take(FlushWait);
            Submit(true);
        } else if (waiting_.empty() && queue_.Owes()) {
            Take(FlushWait); // what the refused queue still owes, before the folders
        } else {
            FlushOneNow();
        }
        if (pump != nullptr) {
            pump->Pump();
        }
    }
}

const std::string* GroupCommit::PathOf(int fd) const noexcept {
    for (const Waiting& file : waiting_) {
        if (file.fd == fd) {
            return &file.path;
        }
    }
    for (const Flushing& flush : flushing_) {
        if (!flush.folder && flush.fd == fd) {
            return &flush.path;
        }
    }
    return queue_.Closing(fd);
}

Failure GroupCommit::Abandon() noexcept {
    Failure dropped;
    if (!flushing_.empty()) {
        dropped = NotConfirmedFailure(flushing_.front().folder, std::move(flushing_.front().path));
    } else if (!waiting_.empty()) {
        dropped = NotConfirmedFailure(false, std::move(waiting_.front().path));
    } else if (!folders_.empty()) {
        dropped = NotConfirmedFailure(true, std::move(folders_.front()));
    }
    // The run has failed already, or its files were closed under it (`dropped`): a close's
    // answer adds nothing to that.
    for (const Waiting& file : waiting_) {
        (void)system::Close(file.fd);
    }
    waiting_.clear();
    waitingBytes_ = 0;
    for (const Flushing& flush : flushing_) {
        if (!flush.open) {
            (void)system::Close(flush.fd);
        }
    }
    flushing_.clear();
    flushingBytes_ = 0;
    folders_.clear();
    return dropped;
}

} // namespace segcore
