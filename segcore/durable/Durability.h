#pragma once

#include "segcore/durable/FlushQueue.h"
#include "segcore/durable/GroupCommit.h"
#include "segcore/durable/RangesUnderWay.h"
#include "segcore/durable/WritebackPace.h"
#include "segcore/durable/WritebackState.h"
#include "segcore/report/FirstError.h"

#include <string>
#include <sys/types.h>

// Inside the file services: what puts the files they write on the device. Writeback of a file
// starts range by range as it is written, ranges sized to how fast the device takes them
// (WritebackPace), and the oldest ranges are waited for while too many are under way
// (RangesUnderWay). A file whose number was closed waits, still open, until it is durable, and
// closed files are flushed in groups while the next ones are written (GroupCommit), through the
// kernel's queue of flushes where it is granted (FlushQueue). A wait for a range goes through
// that queue too while the copy can pump, so no wait of the device holds the window's events
// back for long. The last close of an operation flushes what is left piece by piece, letting
// the window's events run between pieces.
namespace segcore {

struct EventPump;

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
    // Closes a descriptor without a commit (its number may come again) once no request names
    // it; its ranges are dropped. Returns the failure of a close made now.
    Failure Close(int fd, std::string path) noexcept;
    // Holds a written file of `bytes` whose number was closed open until it is durable (it does
    // not wait: see CommitDueGroups). `onFuse`: its flush waits for a group of as many files as
    // are let wait.
    void HoldUntilDurable(int fd, std::string path, std::string folder, off_t bytes,
                          bool onFuse) noexcept;
    // After a close that leaves a number open: waits for ranges as WaitForRanges does, and hands
    // over the groups that are complete (see GroupCommit::CommitDueGroups). Returns the first
    // failure met by any flush since the last report. The pump's own failure passes through.
    Failure CommitDueGroups(EventPump* pump);
    // For an open that found no descriptor left: waits for ranges as WaitForRanges does, makes
    // every held file and its folder durable and closes them, one flush finished (or, without
    // the queue, made) between two pumps; the operation goes on. Returns the first failure met
    // by any flush since the last report.
    Failure FlushAll(EventPump* pump);
    // After the close that leaves no number open: FlushAll, and then the operation ends (see
    // EndOperation), so the last close of an operation vouches for all it wrote. Returns the
    // first failure met.
    Failure FlushAllAndEndOperation(EventPump* pump);
    // Closes every waiting file and drops every range and flush under way without waiting for
    // the device: what they belong to has failed. Called from the pump of the last close (by the
    // trap of another operation started there), that close then fails, not vouching for them.
    void Abandon() noexcept;

private:
    Failure WaitForOldest(EventPump* pump);
    int WaitFor(const WritebackRange& range, EventPump* pump);
    void EndOperation() noexcept;
    Failure Report() noexcept;

    FirstError failed_; // the first failure of a flush, not reported yet
    FlushQueue queue_;
    RangesUnderWay inFlight_;
    RangeWait rangeWait_;
    GroupCommit commit_;
    WritebackPace pace_;
    bool lastCloseUnderWay_ = false; // in FlushAllAndEndOperation, whose pump may abandon all
};

} // namespace segcore
