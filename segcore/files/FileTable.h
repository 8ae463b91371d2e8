#pragma once

#include "segcore/durable/Durability.h"
#include "segcore/files/BlockBuffers.h"
#include "segcore/files/FileServices.h"
#include "segcore/files/NestedRuns.h"
#include "segcore/files/OpenFile.h"
#include "segcore/files/OpenTimeChecks.h"
#include "segcore/report/Failure.h"

#include <array>
#include <span>
#include <string>

// Inside the file services (segcore/files/FileServices.h): the program's two file numbers,
// what each holds and in which mode, and their closes; what makes their writing durable is
// handed to the engine (Durability.h). The parts it is made of: BlockBuffers (the blocks),
// WrittenFileChecks (changed behind our back), SpaceReservation (reserving ahead), NestedRuns
// (an operation inside another's pump), OpenTimeChecks (the refusals and the file system).
namespace segcore {

class FileTable {
public:
    FileTable() {
        files_[0].buffer = buffers_.First();
        files_[1].buffer = buffers_.Second();
    }
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable() { CloseAll(nullptr); }

    OpenFile& Slot(FileNumber number);
    OpenFile& OpenSlot(FileNumber number, Mode mode);

    // Opens `number`; false when an exclusive create finds the name taken, a failure thrown for
    // anything else.
    bool Open(FileNumber number, const std::string& path, int flags, Mode mode);

    // Writes `bytes` through the number's block. What the pump runs while the device is
    // waited for may close the number: each block is written into the file the number holds
    // then.
    void Write(FileNumber number, std::span<const std::byte> bytes, EventPump* pump);

    // Writes out what is pending; what was written is dropped from the buffer. Now and then
    // the file must still be as long as what was written (WrittenFileChecks.h).
    Failure Flush(OpenFile& file) noexcept;

    // Keeps the device's pace while files are written: the pump runs while a wait lasts, and
    // what it runs may close the files.
    Failure WaitForRanges(EventPump* pump) { return Named(durability_.WaitForRanges(pump)); }

    // Gives a failure met by descriptor the path of that file.
    Failure Named(Failure failure) const noexcept;

    // Releases the number whatever happens; returns the first failure met. Blocks reserved past
    // what was written are given back. A written file that a close vouches for (`vouch`)
    // waits, still open, until it is durable (see Durability). Nothing here waits for the
    // device: the close that follows does, pumping.
    Failure Release(OpenFile& file, bool vouch) noexcept;

    // The close of an operation: what it vouches for is made durable, as a group while the
    // next files are written, and all that is left when the close leaves no number open; the
    // pump runs between the waits. A number closed already by the close-all of an operation
    // started inside this one's pump is closed without more: that close-all left what this
    // one wrote to be made durable here.
    void Close(FileNumber number, EventPump* pump);

    // What has failed is not waited for. Inside the pump of another operation that holds the
    // numbers (an open found its number taken), that operation's files are closed as its own
    // close would: what it wrote stays waiting to be made durable by its last close, which
    // also reports a failure met here. Called for an operation on `*nestedRun` inside another's
    // pump that found no number taken, that other's files are closed without being vouched for,
    // and it cannot go on, not even to its close (NestedRuns.h).
    void CloseAll(const std::string* nestedRun) noexcept;

    void FailIfInterrupted(const OpenFile& file) const { runs_.FailIfInterrupted(file); }

private:
    std::array<OpenFile, 2> files_;
    Durability durability_;
    NestedRuns runs_;
    FileSystemTypes types_;
    BlockBuffers buffers_;
};

// The one table of the program.
FileTable& Table();

} // namespace segcore
