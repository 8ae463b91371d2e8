#include "segcore/testing/disks/LoopDevice.h"

#include "segcore/testing/fixtures/MachineAccess.h"

namespace segcore::testing {

LoopDevice::LoopDevice(const std::string& image)
    : path_(ShellOutput("losetup --find --show " + ShellQuoted(image) + " 2>/dev/null")) {}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) {
        Shell("losetup -d " + ShellQuoted(path_));
    }
}

} // namespace segcore::testing
