#include "segcore/testing/LoopDevice.h"

#include "segcore/testing/TestFiles.h"

#include <array>
#include <cstdio>
#include <memory>

namespace segcore::testing {

LoopDevice::LoopDevice(const std::string& image) {
    const std::string command = "losetup --find --show '" + image + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 256> line{};
    if (pipe && std::fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        path_ = line.data();
        while (!path_.empty() && path_.back() == '\n') {
            path_.pop_back();
        }
    }
}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) {
        Shell("losetup -d '" + path_ + "'");
    }
}

} // namespace segcore::testing
