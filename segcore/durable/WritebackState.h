#pragma once

#include <sys/types.h>

namespace segcore {

// Where a file open for writing stands with its writeback.
struct WritebackState {
    off_t written = 0;  // bytes handed to the kernel
    off_t started = 0;  // writeback was started up to here
    bool hinted = true; // false in memory, or once the file system refused the writeback hint
    // Whether it is flushed while it is written too: not where each flush is a round trip to
    // the program that serves its file system (FUSE), whose flush at the close then costs no
    // more than those flushes would have.
    bool flushWhileWriting = true;
    off_t flushed = 0; // a flush while it is written was handed over up to here
};

} // namespace segcore
