#include "tests/devices/Allocation.h"

#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvoro::devices {

namespace fs = std::filesystem;

namespace {

// The end of the last block mapped to the open file `fd` (0 for none), or UINTMAX_MAX where
// the file system cannot tell.
std::uintmax_t MappedEnd(int fd) {
    constexpr unsigned Room = 512;
    std::vector<std::byte> buffer(sizeof(fiemap) + Room * sizeof(fiemap_extent));
    std::uintmax_t end = 0;
    for (std::uint64_t from = 0;;) {
        auto* map = reinterpret_cast<fiemap*>(buffer.data());
        // Zeroed as bytes: a fiemap{} names its array of no size, which -Wpedantic refuses.
        std::fill_n(buffer.begin(), sizeof(fiemap), std::byte{0});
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
