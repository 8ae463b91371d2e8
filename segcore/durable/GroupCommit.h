#pragma once

#include "segcore/durable/FlushQueue.h"
#include "segcore/durable/RangesUnderWay.h"
#include "segcore/durable/WritebackState.h"
#include "segcore/report/FirstError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Inside the engine (segcore/durable/Durability.h): the flushes of the files written. A written
// file whose number was closed waits, still open, until its bytes, the file system's record of them
// and its folder's entry are durable. Waiting files are flushed in groups while the next ones
// are written: the kernel makes a group's flushes meanwhile (its queue of flushes), so many
// segments cost few commits of the file system's journal, and the copy waits for them only
// while too many bytes are not yet flushed. Where the kernel refuses the queue, at its opening
// or at any later answer, each group is flushed file by file at the close that completes it,
// and so is every file whose flush was not handed over; what the queue took is still taken back
// from it. The files held open for their flushes stay within what the process is granted
// (RLIMIT_NOFILE).
namespace segcore {

struct EventPump;

// The wait for a range's writeback handed to the queue and not taken back yet.
struct RangeWait {
    // A result: the refused queue could not give the wait's answer.
    static constexpr int Unanswered = -1;

    std::uint64_t tag = 0;
    WritebackRange range = {-1, 0, 0};
    bool pending = false;
    int result = 0; // 0, an errno, or Unanswered
};

// What a wait for a range of `path` (or, while only that is known, of `fd`) that came back with
// `result` is a failure of; none for 0.
Failure RangeWaitFailure(int result, const std::string& path, int fd) noexcept;

class GroupCommit {
public:
    // What the queue gives back for `wait` is taken here too; a flush of a file waits for its
    // ranges, which leave `ranges`.
    GroupCommit(FlushQueue& queue, FirstError& failed, RangesUnderWay& ranges, RangeWait& wait);
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Holds a written file of `bytes` whose number was closed open until it is durable (it does
    // not wait: see CommitDueGroups). `onFuse`: its flush waits for a group of as many files as
    // are let wait.
    void HoldUntilDurable(int fd, std::string path, std::string folder, off_t bytes,
                          bool onFuse) noexcept;
    // Hands over a flush of a file still written, once enough more was written; its failure
    // is reported by the next close, as a group's is.
    void FlushWhileWriting(int fd, const std::string& path, WritebackState& file) noexcept;
    // Returns `handed`, whether a request was handed to the queue. Where it was not, and the
    // queue was refused and can answer no more, what it still owed fails: a plain flush after it
    // would prove nothing.
    bool CheckHanded(bool handed) noexcept;
    // Takes one finished flush, or the range wait, back, waiting up to `waitMilliseconds`;
    // false when none was.
    bool Take(int waitMilliseconds) noexcept;
    // After a close that leaves a number open: hands the kernel the waiting files' flushes once
    // they are a group, closes the files whose flush finished, and waits for flushes while too
    // many bytes are not flushed, pumping between waits (`pump` may be null). The pump's own
    // failure passes through.
    void CommitDueGroups(EventPump* pump);
    // Makes every waiting file and its folder durable and closes them, one flush finished (or,
    // without the queue, made) between two pumps; the range wait is taken back too.
    void FlushAll(EventPump* pump);
    // The path of a file waiting or being flushed under `fd`; null when none is.
    const std::string* PathOf(int fd) const noexcept;
    // Closes every file waiting and drops every flush, without waiting for the device; the
    // queue was closed first. Returns what the first of them, or of the folders still to flush,
    // fails with for a close that would still vouch for them: none when nothing was left.
    Failure Abandon() noexcept;
    // The next operation asks again what the process is granted, and where its files lie.
    void EndOperation() noexcept {
        mostHeld_ = 0;
        onFuse_ = false;
    }

private:
    struct Waiting {
        int fd;
        std::string path;
        std::string folder;
        off_t bytes;
    };
    // A file or folder whose flush the kernel was handed and which is not taken back yet.
    // `open`: of a file still being written, which its number closes. `path`: the file's, or
    // the folder's.
    struct Flushing {
        std::uint64_t tag;
        int fd;
        std::string path;
        off_t bytes;
        bool folder;
        bool open = false;
    };

    // A folder taken from those to flush: its descriptor, or -1 (its failure kept). `later`:
    // not opened, as no descriptor is left while flushes are in the queue; it stays noted.
    struct OpenedFolder {
        int fd = -1;
        bool later = false;
    };

    void FailIfAnswersLost() noexcept;
    void NoteFolder(const std::string& folder) noexcept;
    OpenedFolder OpenNextFolder(std::string* name) noexcept;
    void Submit(bool folders) noexcept;
    void Commit(EventPump* pump);
    std::size_t Held() const noexcept;
    bool FlushWhileWritingUnderWay(int fd) const noexcept;
    void RangeWaitBack(int result) noexcept;
    void Finish(int fd, std::string path, bool folder, Failure flushed) noexcept;
    void FlushOneNow() noexcept;
    bool Interrupted(int result) noexcept;

    FlushQueue& queue_;
    FirstError& failed_;
    RangesUnderWay& ranges_;
    RangeWait& rangeWait_;
    std::vector<Waiting> waiting_;
    off_t waitingBytes_ = 0;
    std::vector<Flushing> flushing_;
    off_t flushingBytes_ = 0;
    std::vector<std::string> folders_; // folders of files flushed, still to flush, once each
    std::size_t mostHeld_ = 0;         // descriptors held for flushes; 0 until an operation asks
    bool onFuse_ = false; // FUSE: a file waiting is flushed in a group of as many as may wait
    int interrupted_ = 0; // plain flushes that EINTR answered in a row
};

} // namespace segcore
