#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kalvoro::devices {

// A fresh ext4 file system on a loop device over a sparse file, mounted in a folder whose path
// holds a space: blocks are counted there as on a user's disk (a tmpfs counts them otherwise).
// Making it needs root and a free loop device; Reason() says why it could not be made. The
// mount, the device and the folder go with the object.
class LoopDisk {
public:
    explicit LoopDisk(std::uintmax_t bytes);
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    ~LoopDisk();

    bool Ready() const { return reason_.empty(); }
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& Path() const { return mounted_; }

private:
    bool Run(const std::string& command, const char* what);

    std::filesystem::path root_;
    std::filesystem::path mounted_;
    std::string device_;
    std::string reason_;
    int stage_ = 0; // how far the set-up got, for the tear-down
};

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
