#pragma once

#include "segcore/durable/WritebackState.h"
#include "segcore/report/Failure.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

// Inside the file services (segcore/files/FileServices.h): what one of the program's file
// numbers holds. A record only; each part of the services keeps its own fields here, so that
// the two numbers are two of these (FileTable.h).
namespace segcore {

// Closing: the last close of an operation holds its number while what it vouches for is made
// durable, so that an operation started meanwhile finds the number taken.
enum class Mode { Closed, Reading, Writing, Closing };

struct OpenFile {
    int fd = -1;
    Mode mode = Mode::Closed;
    std::byte* buffer = nullptr; // one block per number, for the program's life (BlockBuffers.h)
    std::size_t begin = 0;       // reading: unread bytes are [begin, end)
    std::size_t end = 0;         // writing: pending bytes are [0, end)
    dev_t device = 0;            // what was opened, to tell one file under two numbers
    ino_t inode = 0;
    std::string path;         // as it was opened
    WritebackState writeback; // writing
    off_t checked = 0;        // writing: its length was last looked at with this much written
    off_t reserved = 0;       // writing: blocks reserved up to here
    off_t planned = 0;        // writing: the length the reservation may grow to
    bool inMemory = false; // writing: on a file system in memory, which a reservation gains nothing
    std::string folder;    // writing: whose entry must reach the disk too
    // Closed by the close-all of an operation started inside this one's pump: what its own
    // close is to report then (NestedRuns.h).
    bool orphaned = false;
    Failure orphanError;
    bool dropped = false; // orphaned without being vouched for: not even its close can go on
};

} // namespace segcore
