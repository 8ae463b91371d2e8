#include "segcore/Durability.h"

#include "segcore/EventPump.h"
#include "segcore/FirstError.h"
#include "segcore/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <utility>

namespace segcore {
namespace {

// Writeback of what is written starts range by range, and the oldest range still under way is
// waited for once more than a few ranges' worth are: the copy goes at the device's pace with a
// few ranges queued at the device, and what is left to wait for at the end stays small. A range is
// what the device writes in about `RangeTime`, at the pace it kept over the last few waits: a slow
// disk is waited for in short steps (a MiB at 20 MB/s is 50 ms), so that no single wait holds
// the window's events back for long, while a fast one is handed few, large requests, which it
// writes faster.
constexpr off_t FirstRange = off_t{1} << 20;
constexpr off_t SmallestRange = off_t{256} << 10;
constexpr off_t LargestRange = off_t{8} << 20;
constexpr std::int64_t RangeTime = 25'000'000; // nanoseconds
constexpr int WaitsPerPace = 4;

// Closed files are flushed in groups, so that many segments cost few commits of the file
// system's journal: a group is this many bytes, or this many files, to keep few descriptors.
// The copy waits for flushes handed over only while more than the budget of bytes is not
// flushed yet, or too many flushes are under way. A group is submitted when it is complete and
// its flush overlaps the writing of the next segments; as the ranges were written back at the
// device's pace already, what is left to flush at the last close stays small.
constexpr off_t MinGroup = off_t{32} << 20;
constexpr std::size_t MostWaiting = 32;
constexpr off_t MostUnflushed = off_t{64} << 20;
constexpr std::size_t MostFlushing = 64;
// A file is flushed while it is written too, each time this much more was written and its last
// such flush is done: the flush at its close then has little left (a joined file is one file),
// and the device writes out in step with the copy (measured: 16 MiB beat 32 and 64 MiB).
constexpr off_t FlushWhileWritingEvery = off_t{16} << 20;
// A wait for a flush gives up after this many milliseconds to let the window's events run, and
// waits again: a flush may take seconds on a slow device.
constexpr int FlushWait = 50;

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

// What a call that starts writeback says when the file system has no such hint.
bool OnlyAHint(int error) {
    return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE;
}

bool NoDescriptorLeft(int error) {
    return error == EMFILE || error == ENFILE;
}

} // namespace

void Durability::RangeQueue::Push(WritebackRange range) noexcept {
    ranges[(first + count++) % ranges.size()] = range;
    bytes += range.length;
}

Durability::WritebackRange Durability::RangeQueue::Pop() noexcept {
    const WritebackRange oldest = ranges[first];
    first = (first + 1) % ranges.size();
    --count;
    bytes -= oldest.length;
    return oldest;
}

Durability::Durability() : range_(FirstRange) {
    flushing_.reserve(MostFlushing + 2 * MostWaiting + 2);
    waiting_.reserve(MostWaiting + flushing_.capacity()); // the flushes a refusal gives back too
    closing_.reserve(flushing_.capacity() + 1); // each is named by one of those, or a range wait
    folders_.reserve(flushing_.capacity());
}

// A failure the device reports here may not be reported again by a later flush, so it is
// never ignored, whatever its errno: whether the hint is had at all was settled by the call
// that started this range. The range may be of a file whose number was closed already.
Failure Durability::WaitForOldest(EventPump* pump) {
    const WritebackRange oldest = inFlight_.Pop();
    const int error = WaitFor(oldest, pump);
    if (error == 0) {
        Pace(oldest.length);
        return {};
    }
    for (const Waiting& file : waiting_) {
        if (file.fd == oldest.fd) {
            return {"cannot write", file.path, error};
        }
    }
    for (const Flushing& flush : flushing_) {
        if (!flush.folder && flush.fd == oldest.fd) {
            return {"cannot write", flush.path, error};
        }
    }
    return {"cannot write", {}, error, nullptr, oldest.fd};
}

// Waits for a range's writeback; 0 or the errno. With a pump, the wait goes through the queue,
// which lets the events run whenever it lasts a while; the flushes that finish meanwhile are
// taken as usual. What the pump runs may end the operation, and with it this wait. A range the
// kernel says is written back already is not waited for: that would only cost a round trip
// through the queue, and a failure of its writeback stays with the file for its flush to
// report.
int Durability::WaitFor(const WritebackRange& range, EventPump* pump) {
    if (pump != nullptr) {
        queue_.Open();
    }
    if (pump == nullptr || !queue_.IsOpen()) {
        return system::WriteBack(range.fd, range.from, range.length, true) == 0 ? 0 : errno;
    }
    if (system::WrittenBack(range.fd, range.from, range.length) == 1) {
        return 0;
    }
    // Not handed over: waited for by the call, as without the queue. No pump runs before the
    // request is in the queue, as what it runs could close the file.
    std::uint64_t tag = 0;
    if (!Handed(queue_.SubmitRangeWait(range.fd, range.from, range.length, &tag))) {
        return system::WriteBack(range.fd, range.from, range.length, true) == 0 ? 0 : errno;
    }
    rangeWait_ = {tag, range.fd, range.from, range.length, true, 0};
    // Flushes that finish meanwhile do not put the next pump off.
    constexpr std::int64_t PumpEvery = std::int64_t{FlushWait} * 1'000'000;
    std::int64_t pumped = system::SteadyNanoseconds();
    while (rangeWait_.pending && rangeWait_.tag == tag) {
        const std::int64_t left = PumpEvery - (system::SteadyNanoseconds() - pumped);
        const bool took = left > 0 && Take(static_cast<int>((left + 999'999) / 1'000'000));
        if (rangeWait_.pending && !took) {
            pump->Pump();
            pumped = system::SteadyNanoseconds();
        }
    }
    return rangeWait_.tag == tag ? rangeWait_.result : 0;
}

// The device's pace: the bytes of the last few ranges waited for over the time since the one
// before them was; once the copy waits for ranges, it goes no faster than the device.
void Durability::Pace(off_t waited) noexcept {
    const std::int64_t now = system::SteadyNanoseconds();
    if (pace_.waits++ == 0) {
        pace_.since = now;
        return;
    }
    pace_.bytes += waited;
    if (pace_.waits <= WaitsPerPace) {
        return;
    }
    const std::int64_t took = now - pace_.since;
    const double range =
        took <= 0 ? static_cast<double>(LargestRange)
                  : static_cast<double>(pace_.bytes) * RangeTime / static_cast<double>(took);
    range_ = std::clamp(static_cast<off_t>(range), SmallestRange, LargestRange);
    pace_ = {};
}

Failure Durability::StartWriteBack(int fd, const std::string& path, WritebackState& file,
                                   bool last) noexcept {
    const off_t length = file.written - file.started;
    if (!file.hinted || length == 0 || (!last && length < range_)) {
        return {};
    }
    if (system::WriteBack(fd, file.started, length, false) != 0) {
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
        FlushWhileWriting(fd, path, file);
    }
    return {};
}

Failure Durability::WaitForRanges(EventPump* pump) {
    while (inFlight_.count > MostRanges ||
           (inFlight_.count > MostInFlight &&
            inFlight_.bytes > static_cast<off_t>(MostInFlight) * range_)) {
        if (Failure failed = WaitForOldest(pump)) {
            return failed;
        }
    }
    return {};
}

// Its failure is reported by the next close, as a group's is.
void Durability::FlushWhileWriting(int fd, const std::string& path, WritebackState& file) noexcept {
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
    if (!Handed(queue_.SubmitFlush(fd, false, &tag))) {
        return;
    }
    flushing_.push_back({tag, fd, std::move(named), 0, false, true});
    file.flushed = file.written;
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

void Durability::Wait(int fd, std::string path, std::string folder, off_t bytes,
                      bool late) noexcept {
    if (mostHeld_ == 0) {
        mostHeld_ = HeldGranted();
    }
    flushLate_ = flushLate_ || late;
    // Within the capacity reserved.
    waiting_.push_back({fd, std::move(path), std::move(folder), bytes});
    waitingBytes_ += bytes;
}

// What the next operation finds out afresh: whether the kernel grants the queue (a refusal may
// have been for the moment only), and the device's pace (its files may be on another device).
void Durability::EndOperation() noexcept {
    queue_.End();
    for (const Closing& file : closing_) {
        system::Close(file.fd); // abandoned: Drain takes everything back first
    }
    closing_.clear();
    rangeWait_.pending = false;
    range_ = FirstRange;
    pace_ = {};
    mostHeld_ = 0;
    flushLate_ = false;
}

// Whether a request was handed to the queue; where the queue refused it, what the queue had not
// confirmed is made the plain way.
bool Durability::Handed(bool handed) noexcept {
    if (!handed && queue_.IsRefused()) {
        FlushPlainly();
    }
    return handed;
}

// The queue was refused and closed, so nothing still in it runs any more: its files wait again,
// oldest first, their folders are flushed again, and the wait for a range is made by the call,
// on the descriptor still open for it.
void Durability::FlushPlainly() noexcept {
    std::size_t at = 0;
    for (Flushing& flush : flushing_) {
        if (flush.open) {
            continue; // the flush at its close makes all of it durable
        }
        if (flush.folder) {
            failed_.Check(system::Close(flush.fd), "cannot close folder", flush.path);
            NoteFolder(flush.path);
            continue;
        }
        // Within the capacity reserved.
        waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(at++),
                        {flush.fd, std::move(flush.path), std::move(flush.parent), flush.bytes});
        waitingBytes_ += flush.bytes;
    }
    flushing_.clear();
    flushingBytes_ = 0;
    if (rangeWait_.pending) {
        const int waited =
            system::WriteBack(rangeWait_.fd, rangeWait_.from, rangeWait_.length, true);
        RangeWaitBack(waited == 0 ? 0 : errno);
    }
    CloseOutOfQueue();
}

void Durability::NoteFolder(const std::string& folder) noexcept {
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
        try {
            folders_.push_back(folder);
        } catch (const std::bad_alloc&) {
            failed_.Keep(ENOMEM, "cannot sync folder", folder);
        }
    }
}

// Where the process has no descriptor left, the flushes in the queue are taken back first, which
// closes their files, and the folder is opened again, once.
int Durability::OpenFolder(const std::string& name) noexcept {
    const int folder = system::Open(name.c_str(), FolderFlags);
    if (folder >= 0 || !NoDescriptorLeft(errno)) {
        return folder;
    }
    while (queue_.IsOpen() && !flushing_.empty()) {
        Take(FlushWait);
    }
    return system::Open(name.c_str(), FolderFlags);
}

// Hands the kernel each waiting file's flush, oldest first, and then, with `folders`, their
// folders' (once each); stops where entering the queue fails, the rest left for the next try.
// Without the queue, the files stay waiting for FlushOneNow.
void Durability::SubmitGroup(bool folders) noexcept {
    if (waiting_.empty() && (folders_.empty() || !folders)) {
        return;
    }
    queue_.Open();
    while (queue_.IsOpen() && !waiting_.empty()) {
        Waiting& file = waiting_.front();
        std::uint64_t tag = 0;
        if (!Handed(queue_.SubmitFlush(file.fd, false, &tag))) {
            return;
        }
        NoteFolder(file.folder);
        // Within the capacity reserved.
        flushing_.push_back(
            {tag, file.fd, std::move(file.path), file.bytes, false, false, std::move(file.folder)});
        flushingBytes_ += file.bytes;
        waitingBytes_ -= file.bytes;
        waiting_.erase(waiting_.begin());
    }
    while (folders && queue_.IsOpen() && waiting_.empty() && !folders_.empty()) {
        std::string name = std::move(folders_.back());
        folders_.pop_back();
        const int folder = OpenFolder(name);
        if (folder < 0) {
            failed_.Keep(errno, "cannot open folder", name);
            continue;
        }
        // Opening it may have taken the flushes back, and met a refusal of the queue.
        std::uint64_t tag = 0;
        if (!Handed(queue_.SubmitFlush(folder, true, &tag))) {
            failed_.Check(system::Close(folder), "cannot close folder", name);
            NoteFolder(name);
            return;
        }
        flushing_.push_back({tag, folder, std::move(name), 0, true}); // within the capacity
    }
}

// A complete group: handed to the kernel, tried again while entering the queue fails for the
// moment, or, without the queue, flushed file by file; the pump runs between tries. Its folders
// are flushed by the last close, once for all groups: where a folder's flush is one of the
// whole device (exFAT through FUSE), one per group costs as much as a file's.
void Durability::CommitGroup(EventPump* pump) {
    SubmitGroup(false);
    while (!waiting_.empty()) {
        if (queue_.IsOpen()) {
            Take(FlushWait);
        } else {
            FlushOneNow();
        }
        if (pump != nullptr) {
            pump->Pump();
        }
        SubmitGroup(false);
    }
}

// The descriptors held for flushes: waiting files, the files and folders in the queue, and the
// files flushed that a request still names.
std::size_t Durability::Held() const noexcept {
    const auto inQueue = std::count_if(flushing_.begin(), flushing_.end(),
                                       [](const Flushing& f) { return !f.open; });
    return waiting_.size() + static_cast<std::size_t>(inQueue) + closing_.size();
}

// Closes what a flush was made for; keeps the flush's or the close's failure. EINVAL from a
// folder: this file system has no flush of a folder to offer.
// The queue looks a descriptor up only when it gets to a request, so a file named by a request
// still there (a wait for its range, a flush made while it was written) stays open until that is
// back: the request could otherwise find it closed, or another file under its number.
void Durability::Finish(int fd, std::string path, bool folder, int result) noexcept {
    if (!(folder && result == EINVAL)) {
        failed_.Keep(result, folder ? "cannot sync folder" : "cannot sync", path);
    }
    if (!folder) {
        Forget(fd); // its flush waited for every range of it
        if (InQueue(fd)) {
            closing_.push_back({fd, std::move(path)}); // within the capacity reserved
            return;
        }
    }
    failed_.Check(system::Close(fd), folder ? "cannot close folder" : "cannot close", path);
}

bool Durability::FlushWhileWritingUnderWay(int fd) const noexcept {
    return std::any_of(flushing_.begin(), flushing_.end(),
                       [fd](const Flushing& f) { return f.open && f.fd == fd; });
}

bool Durability::InQueue(int fd) const noexcept {
    return (rangeWait_.pending && rangeWait_.fd == fd) || FlushWhileWritingUnderWay(fd);
}

// Closes the files flushed whose requests are all back.
void Durability::CloseOutOfQueue() noexcept {
    const auto out = std::partition(closing_.begin(), closing_.end(),
                                    [this](const Closing& f) { return InQueue(f.fd); });
    for (auto file = out; file != closing_.end(); ++file) {
        failed_.Check(system::Close(file->fd), "cannot close", file->path);
    }
    closing_.erase(out, closing_.end());
}

// The wait for a range is back with `result`. When its file was flushed meanwhile, the wait's
// failure is reported as the file's, and the file is closed once nothing else names it.
void Durability::RangeWaitBack(int result) noexcept {
    rangeWait_.pending = false;
    rangeWait_.result = result;
    const auto closing = std::find_if(closing_.begin(), closing_.end(),
                                      [this](const Closing& f) { return f.fd == rangeWait_.fd; });
    if (closing != closing_.end()) {
        rangeWait_.result = 0;
        failed_.Keep(result, "cannot write", closing->path);
        CloseOutOfQueue();
    }
}

// Takes one finished flush, or the wait for a range, back, waiting up to `waitMilliseconds` for
// one; false when none was. A queue that fails is no failure of its files: see FlushQueue.
bool Durability::Take(int waitMilliseconds) noexcept {
    if (!queue_.IsOpen() || (flushing_.empty() && !rangeWait_.pending)) {
        return false;
    }
    std::uint64_t tag = 0;
    int result = 0;
    const int taken = queue_.Take(waitMilliseconds, &tag, &result);
    if (taken != 1) {
        Handed(false);
        return false;
    }
    if (rangeWait_.pending && tag == rangeWait_.tag) {
        RangeWaitBack(result);
        return true;
    }
    const auto flush = std::find_if(flushing_.begin(), flushing_.end(),
                                    [tag](const Flushing& f) { return f.tag == tag; });
    if (flush == flushing_.end()) {
        return true; // not ours: nothing else uses the queue
    }
    Flushing done = std::move(*flush);
    flushing_.erase(flush);
    flushingBytes_ -= done.bytes;
    if (done.open) {
        failed_.Keep(result, "cannot sync", done.path);
        CloseOutOfQueue();
    } else {
        Finish(done.fd, std::move(done.path), done.folder, result);
    }
    return true;
}

// Without the queue: flushes the oldest waiting file now, or once none waits, one of their
// folders.
void Durability::FlushOneNow() noexcept {
    if (!waiting_.empty()) {
        Waiting file = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        waitingBytes_ -= file.bytes;
        Finish(file.fd, std::move(file.path), false, system::Fdatasync(file.fd) == 0 ? 0 : errno);
        NoteFolder(file.folder);
        return;
    }
    std::string name = std::move(folders_.back());
    folders_.pop_back();
    const int folder = OpenFolder(name);
    if (folder < 0) {
        failed_.Keep(errno, "cannot open folder", name);
        return;
    }
    Finish(folder, std::move(name), true, system::Fsync(folder) == 0 ? 0 : errno);
}

Failure Durability::Report() noexcept {
    Failure failed = std::move(failed_.First());
    failed_ = FirstError{};
    return failed;
}

// Once the files held reach what the process grants, the flushes are waited for until half of
// that is held, so that the next files still close in groups. Files flushed late make a group by
// their number alone: where a daemon that serves one request at a time flushes the whole device
// for each (FUSE), a flush while the next file is written holds that back, and writes out less.
// Their group is waited for whole, pumping: the next file's opening would otherwise wait behind
// it in the daemon, with no pump.
Failure Durability::Progress(EventPump* pump) {
    failed_.Keep(WaitForRanges(pump));
    const bool full = mostHeld_ != 0 && Held() >= mostHeld_;
    bool committed = false;
    if ((waitingBytes_ >= MinGroup && !flushLate_) || waiting_.size() >= MostWaiting || full) {
        CommitGroup(pump);
        committed = true;
    }
    while (Take(0)) {
    }
    while (!flushing_.empty() &&
           (flushingBytes_ + waitingBytes_ > MostUnflushed || flushing_.size() > MostFlushing ||
            (full && Held() > mostHeld_ / 2) || (committed && flushLate_))) {
        Take(FlushWait);
        if (pump != nullptr) {
            pump->Pump();
        }
    }
    return Report();
}

// What entering the queue could not hand over is tried again after each wait.
Failure Durability::Settle(EventPump* pump) {
    failed_.Keep(WaitForRanges(pump));
    SubmitGroup(true);
    while (!flushing_.empty() || !waiting_.empty() || !folders_.empty() || rangeWait_.pending) {
        if (queue_.IsOpen()) {
            Take(FlushWait);
            SubmitGroup(true);
        } else {
            FlushOneNow();
        }
        if (pump != nullptr) {
            pump->Pump();
        }
    }
    return Report();
}

Failure Durability::Drain(EventPump* pump) {
    Failure failed = Settle(pump);
    EndOperation();
    return failed;
}

// The queue is closed first, so that what the kernel has not got to yet is dropped with it
// rather than run on a descriptor closed here, or on the file that takes its number.
void Durability::Abandon() noexcept {
    EndOperation();
    inFlight_.count = 0;
    inFlight_.bytes = 0;
    for (const Waiting& file : waiting_) {
        system::Close(file.fd);
    }
    waiting_.clear();
    waitingBytes_ = 0;
    for (const Flushing& flush : flushing_) {
        if (!flush.open) {
            system::Close(flush.fd);
        }
    }
    flushing_.clear();
    flushingBytes_ = 0;
    folders_.clear();
    failed_ = FirstError{};
}

} // namespace segcore
