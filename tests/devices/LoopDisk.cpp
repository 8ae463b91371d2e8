#include "tests/devices/LoopDisk.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kalvoro::devices {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The first line a command prints.
std::string Output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 256> line{};
    if (!pipe || std::fgets(line.data(), line.size(), pipe.get()) == nullptr) {
        return {};
    }
    std::string text = line.data();
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace

LoopDisk::LoopDisk(std::uintmax_t bytes) {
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
    mounted_ = root_ / "mounted";
    fs::create_directories(mounted_);
    stage_ = 1;
    const std::string image = (root_ / "disk.img").string();
    if (!Run("truncate -s " + std::to_string(bytes) + " " + Quoted(image), "make the disk image")) {
        return;
    }
    device_ = Output("losetup --find --show " + Quoted(image) + " 2>/dev/null");
    if (device_.empty()) {
        reason_ = "no loop device to be had (losetup --find failed)";
        return;
    }
    stage_ = 2;
    // Everything written now, so that no background work of the file system writes later.
    if (!Run("mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0,nodiscard " + device_,
             "make the file system") ||
        !Run("mount " + device_ + " " + Quoted(mounted_.string()), "mount the file system")) {
        return;
    }
    stage_ = 3;
}

bool LoopDisk::Run(const std::string& command, const char* what) {
    if (!Shell(command + " >/dev/null 2>&1")) {
        reason_ = std::string("cannot ") + what;
        return false;
    }
    return true;
}

LoopDisk::~LoopDisk() {
    if (stage_ >= 3) {
        Shell("umount " + Quoted(mounted_.string()) + " 2>/dev/null || umount -l " +
              Quoted(mounted_.string()));
    }
    if (stage_ >= 2) {
        Shell("losetup -d " + device_);
    }
    if (stage_ >= 1) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

namespace {

// The end of the last block mapped to the open file `fd` (0 for none), or UINTMAX_MAX where
// the file system cannot tell.
std::uintmax_t MappedEnd(int fd) {
    constexpr unsigned Room = 512;
    std::vector<std::byte> buffer(sizeof(fiemap) + Room * sizeof(fiemap_extent));
    std::uintmax_t end = 0;
    for (std::uint64_t from = 0;;) {
        auto* map = reinterpret_cast<fiemap*>(buffer.data());
        *map = fiemap{};
        map->fm_start = from;
        map->fm_length = FIEMAP_MAX_OFFSET - from;
        map->fm_extent_count = Room;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            return UINTMAX_MAX;
        }
        if (map->fm_mapped_extents == 0) {
            return end;
        }
        const fiemap_extent& last = map->fm_extents[map->fm_mapped_extents - 1];
        end = last.fe_logical + last.fe_length;
        if ((last.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
            return end;
        }
        from = end;
    }
}

} // namespace

Allocation AllocationOf(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return {0, 0, 0, UINTMAX_MAX};
    }
    const auto length = static_cast<std::uintmax_t>(info.st_size);
    const auto block = static_cast<std::uintmax_t>(info.st_blksize);
    const std::uintmax_t roundedUp = (length + block - 1) / block * block;
    const std::uintmax_t mappedEnd = MappedEnd(fd);
    ::close(fd);
    return {length, static_cast<std::uintmax_t>(info.st_blocks) * 512, roundedUp,
            mappedEnd > roundedUp ? mappedEnd - roundedUp : 0};
}

} // namespace kalvoro::devices
