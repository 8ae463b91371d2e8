#include "segcore/testing/FailingDisk.h"

#include "segcore/testing/TestFiles.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

namespace segcore::testing {

namespace fs = std::filesystem;

namespace {

// The first line a command prints.
std::string Output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 256> line{};
    if (!pipe || std::fgets(line.data(), line.size(), pipe.get()) == nullptr) {
        return {};
    }
    std::string text = line.data();
    while (!text.empty() && (text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

} // namespace

FailingDisk::FailingDisk() {
    if (::geteuid() != 0) {
        reason_ = "making a loop device needs root";
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "kalvoro-disk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        reason_ = "mkdtemp failed";
        return;
    }
    root_ = pattern;
    backing_ = root_ / "backing";
    mounted_ = root_ / "mounted";
    fs::create_directories(backing_);
    fs::create_directories(mounted_);
    stage_ = 1;
    if (!Run("mount -t tmpfs -o size=24m tmpfs " + backing_.string(), "mount a tmpfs")) {
        return;
    }
    stage_ = 2;
    const std::string image = (backing_ / "disk.img").string();
    if (!Run("truncate -s 128M " + image, "make the disk image")) {
        return;
    }
    device_ = Output("losetup --find --show " + image + " 2>/dev/null");
    if (device_.empty()) {
        reason_ = "no loop device to be had";
        return;
    }
    stage_ = 3;
    // Everything written now, so that nothing but the program writes to the device later.
    if (!Run(
            "mkfs.ext4 -q -F -N 64 -J size=1 -E lazy_itable_init=0,lazy_journal_init=0,nodiscard " +
                device_,
            "make the file system") ||
        !Run("mount " + device_ + " " + mounted_.string(), "mount the file system")) {
        return;
    }
    stage_ = 4;
}

bool FailingDisk::Run(const std::string& command, const char* what) {
    if (!Shell(command + " >/dev/null 2>&1")) {
        reason_ = std::string("cannot ") + what;
        return false;
    }
    return true;
}

void FailingDisk::LeaveRoom(std::uintmax_t bytes) {
    ::sync();
    struct statvfs info {};
    if (::statvfs(backing_.c_str(), &info) != 0) {
        return;
    }
    const std::uintmax_t free = std::uintmax_t{info.f_bavail} * info.f_frsize;
    if (free > bytes) {
        Shell("fallocate -l " + std::to_string(free - bytes) + " " +
              (backing_ / "filler").string());
    }
}

FailingDisk::~FailingDisk() {
    // The file system may have gone read-only after the failed writes; unmounting still works.
    if (stage_ >= 4) {
        Shell("umount " + mounted_.string() + " 2>/dev/null || umount -l " + mounted_.string());
    }
    if (stage_ >= 3) {
        Shell("losetup -d " + device_);
    }
    if (stage_ >= 2) {
        Shell("umount " + backing_.string());
    }
    if (stage_ >= 1) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

} // namespace segcore::testing
