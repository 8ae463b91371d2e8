#include "segcore/testing/disks/FailingDisk.h"

#include "segcore/testing/fixtures/MachineAccess.h"

#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace segcore::testing {

FailingDisk::FailingDisk() : LoopDisk(std::uintmax_t{128} << 20, std::uintmax_t{24} << 20) {}

void FailingDisk::LeaveRoom(std::uintmax_t bytes) {
    ::sync();
    struct statvfs info {};
    if (::statvfs(ImageFolder().c_str(), &info) != 0) {
        return;
    }
    const std::uintmax_t free = std::uintmax_t{info.f_bavail} * info.f_frsize;
    if (free > bytes) {
        Shell("fallocate -l " + std::to_string(free - bytes) + " " +
              ShellQuoted((ImageFolder() / "filler").string()));
    }
}

} // namespace segcore::testing
