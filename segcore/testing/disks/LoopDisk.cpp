#include "segcore/testing/disks/LoopDisk.h"

#include "segcore/testing/fixtures/MachineAccess.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace segcore::testing {

namespace fs = std::filesystem;

namespace {

// The helper the device tests and the benchmark make their disks with.
std::string LoopDiskScript() {
    return ShellQuoted(KALVORO_LOOP_DISK_SCRIPT);
}

} // namespace

LoopDisk::LoopDisk(std::uintmax_t bytes, std::uintmax_t imageRoom) {
    if (::geteuid() != 0) {
        reason_ = "making a loop device and mounting it needs root";
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "kalvoro disk XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        reason_ = "mkdtemp failed";
        return;
    }
    root_ = pattern;
    imageFolder_ = imageRoom > 0 ? root_ / "image" : root_;
    mounted_ = root_ / "fs";
    const std::string room = imageRoom > 0 ? "--image-room " + std::to_string(imageRoom) + " " : "";
    const std::string log = ShellQuoted((root_ / "loop-disk.log").string());
    if (!Shell(LoopDiskScript() + " up " + room + ShellQuoted(root_.string()) + " " +
               std::to_string(bytes) + " >/dev/null 2>" + log)) {
        // Its last line says why.
        reason_ = ShellOutput("tail -n 1 " + log);
        if (reason_.empty()) {
            reason_ = "cannot make the disk";
        }
    }
}

LoopDisk::~LoopDisk() {
    if (!root_.empty()) {
        Shell(LoopDiskScript() + " down " + ShellQuoted(root_.string()));
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

} // namespace segcore::testing
