#include "segcore/testing/LoopDevice.h"

#include "segcore/testing/MachineAccess.h"

namespace segcore::testing {

LoopDevice::LoopDevice(const std::string& image)
    : path_(ShellOutput("losetup --find --show " + ShellQuoted(image) + " 2>/dev/null")) {}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) {
        Shell("losetup -d " + ShellQuoted(path_));
    }
}

} // namespace segcore::testing
