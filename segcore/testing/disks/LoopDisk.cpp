#include "segcore/testing/disks/LoopDisk.h"

#include "segcore/testing/fixtures/MachineAccess.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace segcore::testing {

namespace fs = std::filesystem;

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
    mounted_ = root_ / "mounted";
    fs::create_directories(imageFolder_);
    fs::create_directories(mounted_);
    if (imageRoom > 0) {
        if (!Run("mount -t tmpfs -o size=" + std::to_string(imageRoom) + " tmpfs " +
                     ShellQuoted(imageFolder_.string()),
                 "mount a tmpfs for the disk image")) {
            return;
        }
        tmpfsMounted_ = true;
    }
    const std::string image = (imageFolder_ / "disk.img").string();
    if (!Run("truncate -s " + std::to_string(bytes) + " " + ShellQuoted(image),
             "make the disk image")) {
        return;
    }
    device_.emplace(image);
    if (device_->Path().empty()) {
        device_.reset();
        reason_ = "no loop device to be had (losetup --find failed)";
        return;
    }
    // Everything written now, so that nothing but the program writes to the device later. On
    // a small tmpfs the file system's own blocks (inode tables, journal) are kept few, so that
    // they fit.
    const std::string small = imageRoom > 0 ? "-N 64 -J size=1 " : "";
    if (!Run("mkfs.ext4 -q -F " + small + "-E lazy_itable_init=0,lazy_journal_init=0,nodiscard " +
                 ShellQuoted(device_->Path()),
             "make the file system") ||
        !Run("mount " + ShellQuoted(device_->Path()) + " " + ShellQuoted(mounted_.string()),
             "mount the file system")) {
        return;
    }
    diskMounted_ = true;
}

bool LoopDisk::Run(const std::string& command, const char* what) {
    if (!Shell(command + " >/dev/null 2>&1")) {
        reason_ = std::string("cannot ") + what;
        return false;
    }
    return true;
}

LoopDisk::~LoopDisk() {
    // The file system may have gone read-only after failed writes; unmounting still works.
    if (diskMounted_) {
        Shell("umount " + ShellQuoted(mounted_.string()) + " 2>/dev/null || umount -l " +
              ShellQuoted(mounted_.string()));
    }
    device_.reset();
    if (tmpfsMounted_) {
        Shell("umount " + ShellQuoted(imageFolder_.string()) + " 2>/dev/null || umount -l " +
              ShellQuoted(imageFolder_.string()));
    }
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

} // namespace segcore::testing
