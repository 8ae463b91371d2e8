#pragma once

#include <cstdint>
#include <filesystem>

namespace kalvoro::devices {

// What a file takes on its device against its length.
struct Allocation {
    std::uintmax_t length;
    std::uintmax_t allocated; // st_blocks * 512: its data, and the file system's map of them
    std::uintmax_t roundedUp; // the length rounded up to the file system's block
    // Bytes of blocks mapped to the file past `roundedUp` (reserved ahead and not given back),
    // as the file system's extent map tells them.
    std::uintmax_t pastEnd;
};
Allocation AllocationOf(const std::filesystem::path& file);

} // namespace kalvoro::devices
