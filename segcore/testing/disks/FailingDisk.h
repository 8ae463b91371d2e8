#pragma once

#include "segcore/testing/disks/LoopDisk.h"

#include <cstdint>

namespace segcore::testing {

// A real ext4 file system on a loop device whose image lies on a small tmpfs: once that tmpfs
// is full, the device fails the writes the kernel makes long after a program's write()
// returned. Setting it up needs root; Reason() says why it could not be made.
class FailingDisk : public LoopDisk {
public:
    FailingDisk();
    // Writes everything out, then leaves the device room for about `bytes` more.
    void LeaveRoom(std::uintmax_t bytes);
};

} // namespace segcore::testing
