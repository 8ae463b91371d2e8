#pragma once

#include "segcore/FirstError.h"
#include "segcore/FlushQueue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Inside the file services: what puts the files they write on the device. Writeback of a file
// starts range by range as it is written, ranges sized to how fast the device takes them, and
// the oldest ranges are waited for while too many are under way; a file whose number was
// closed waits, still open, until its bytes, the file system's record of them and its
// folder's entry are durable. Closed files are flushed in groups while the next ones are
// written: the kernel makes a group's flushes meanwhile (its queue of flushes, io_uring), and
// the copy waits for them only when too many bytes are not yet flushed. A wait for a range
// goes through that queue too while the copy can pump, so no wait of the device holds the
// window's events back for long. The last close of an operation flushes what is left piece by
// piece, letting the window's events run between pieces, and no wait for a flush lasts long
// without them. Where the kernel refuses the queue, at its opening or at any later answer,
// each group is flushed file by file at the close that completes it, and so is every file whose
// flush the queue had not confirmed. The files held open for their flushes stay within what the
// process is granted (RLIMIT_NOFILE).
namespace segcore {

struct EventPump;

// Where a file open for writing stands with its writeback.
struct WritebackState {
    off_t written = 0;  // bytes handed to the kernel
    off_t started = 0;  // writeback was started up to here
    bool hinted = true; // false once the file system refused the writeback hint
    // Whether it is flushed while it is written too: not where each flush is a round trip to
    // the program that serves its file system (FUSE), whose flush at the close then costs no
    // more than those flushes would have.
    bool flushWhileWriting = true;
    off_t flushed = 0; // a flush while it is written was handed over up to here
};

// Each failure names the file it met, by path where this unit knows it (a waiting file, a
// folder, a file flushed while it is written), by descriptor otherwise (a file still open
// under its number).
class Durability {
public:
    Durability();
    Durability(const Durability&) = delete;
    Durability& operator=(const Durability&) = delete;

    // Starts writeback of what the file at `fd` wrote since its last range, once that is a
    // range's worth or, at its close (`last`), whatever it is. `path` names the file in a
    // failure of a flush made while it is written, which a later close reports.
    Failure StartWriteBack(int fd, const std::string& path, WritebackState& file,
                           bool last) noexcept;
    // Waits for the oldest ranges of all files while too many are under way, pumping while a
    // wait lasts (`pump` may be null). The pump's own failure passes through; what it ran may
    // have closed files.
    Failure WaitForRanges(EventPump* pump);
    // Drops the ranges of a descriptor about to be closed without a commit, whose number may
    // come again.
    void Forget(int fd) noexcept;
    // Keeps a written file of `bytes` whose number was closed open until it is durable. `late`:
    // its flush waits for a group of as many files as are let wait (see Progress).
    void Wait(int fd, std::string path, std::string folder, off_t bytes, bool late) noexcept;
    // After a close that leaves a number open: waits for ranges as WaitForRanges does, hands the
    // kernel the waiting files' flushes once they are a group, closes the files whose flush
    // finished, and waits for flushes while too many bytes are not flushed, pumping between waits
    // (`pump` may be null). Returns the first failure met by any flush since the last report. The
    // pump's own failure passes through.
    Failure Progress(EventPump* pump);
    // After the close that leaves no number open: waits for ranges as WaitForRanges does, makes
    // every waiting file and its folder durable, one flush finished (or, without the queue, made)
    // between two pumps, so the last close of an operation vouches for all it wrote. Returns the
    // first failure met.
    Failure Drain(EventPump* pump);
    // Makes every waiting file and its folder durable and closes them, as Drain does, but the
    // operation goes on: for an open that found no descriptor left. Returns the first failure
    // met by any flush since the last report.
    Failure Settle(EventPump* pump);
    // Closes every waiting file and drops every range and flush under way without waiting for
    // the device: what they belong to has failed.
    void Abandon() noexcept;

private:
    // A range whose writeback was started and not yet waited for, of a file still open.
    struct WritebackRange {
        int fd;
        off_t from;
        off_t length;
    };
    // Ranges under way, oldest first, and their bytes. The oldest is waited for while more than
    // `MostInFlight` ranges and more than as many ranges' worth of bytes are under way (small
    // files' ranges are small: counted alone, they would leave the device little to do), or
    // more than `MostRanges`. Room for one more than that, and for the last range of each of
    // the two files a close releases before it waits.
    static constexpr std::size_t MostInFlight = 2;
    static constexpr std::size_t MostRanges = 32;
    struct RangeQueue {
        std::array<WritebackRange, MostRanges + 3> ranges;
        std::size_t first = 0;
        std::size_t count = 0;
        off_t bytes = 0;

        void Push(WritebackRange range) noexcept;
        WritebackRange Pop() noexcept;
    };
    // A written file whose number was closed, with the folder whose entry of it must be
    // durable too.
    struct Waiting {
        int fd;
        std::string path;
        std::string folder;
        off_t bytes;
    };
    // A file or folder whose flush the kernel was handed and which is not taken back yet.
    // `open`: of a file still being written, which its number closes. `path`: the file's, or
    // the folder's. `parent`: a file's folder, for a flush made again without the queue.
    struct Flushing {
        std::uint64_t tag;
        int fd;
        std::string path;
        off_t bytes;
        bool folder;
        bool open = false;
        std::string parent = {};
    };

    Failure WaitForOldest(EventPump* pump);
    int WaitFor(const WritebackRange& range, EventPump* pump);
    void Pace(off_t waited) noexcept;
    void EndOperation() noexcept;
    bool Handed(bool handed) noexcept;
    void FlushPlainly() noexcept;
    void FlushWhileWriting(int fd, const std::string& path, WritebackState& file) noexcept;
    void NoteFolder(const std::string& folder) noexcept;
    int OpenFolder(const std::string& name) noexcept;
    void SubmitGroup(bool folders) noexcept;
    void CommitGroup(EventPump* pump);
    std::size_t Held() const noexcept;
    bool Take(int waitMilliseconds) noexcept;
    void RangeWaitBack(int result) noexcept;
    bool FlushWhileWritingUnderWay(int fd) const noexcept;
    bool InQueue(int fd) const noexcept;
    void CloseOutOfQueue() noexcept;
    void Finish(int fd, std::string path, bool folder, int result) noexcept;
    void FlushOneNow() noexcept;
    Failure Report() noexcept;

    RangeQueue inFlight_;
    // The wait for a range handed to the queue and not taken back yet.
    struct RangeWait {
        std::uint64_t tag = 0;
        int fd = -1;
        off_t from = 0;
        off_t length = 0;
        bool pending = false;
        int result = 0;
    } rangeWait_;
    // A file whose flush finished while a request naming it was still in the queue (a wait for
    // its range, a flush made while it was written): closed once none is.
    struct Closing {
        int fd;
        std::string path;
    };
    std::vector<Closing> closing_;
    off_t range_; // writeback starts once this much more was written
    // The ranges waited for since the one whose wait ended at `since`, when the device's pace
    // was last taken.
    struct PaceSample {
        std::int64_t since = 0;
        off_t bytes = 0;
        int waits = 0;
    } pace_;
    std::vector<Waiting> waiting_;
    off_t waitingBytes_ = 0;
    std::vector<Flushing> flushing_;
    off_t flushingBytes_ = 0;
    std::vector<std::string> folders_; // folders of files flushed, still to flush, once each
    FlushQueue queue_;
    std::size_t mostHeld_ = 0; // descriptors held for flushes; 0 until an operation asks
    bool flushLate_ = false;   // a file waiting is flushed in a group of as many as may wait
    FirstError failed_;        // the first failure of a flush, not reported yet
};

} // namespace segcore
