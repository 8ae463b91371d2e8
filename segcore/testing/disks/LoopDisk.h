#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace segcore::testing {

// A fresh ext4 file system of `bytes` on a loop device over a sparse image, mounted in a
// folder whose path holds a space: blocks are counted there as on a user's disk (a tmpfs
// counts them otherwise). With `imageRoom`, the image lies on a tmpfs of that many bytes
// mounted for it, so that once the tmpfs is full the device fails the writes the kernel makes
// long after a program's write() returned. tests/loop-disk.sh makes and removes it, as it
// does the device tests' and the benchmark's disks. Making it needs root and a free loop
// device; Reason() says why it could not be made. The mounts, the device and the folder go
// with the object.
class LoopDisk {
public:
    explicit LoopDisk(std::uintmax_t bytes, std::uintmax_t imageRoom = 0);
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    ~LoopDisk();

    bool Ready() const { return reason_.empty(); }
    const std::string& Reason() const { return reason_; }
    // The mounted file system.
    const std::filesystem::path& Path() const { return mounted_; }
    // The folder the image lies in (the tmpfs, with `imageRoom`).
    const std::filesystem::path& ImageFolder() const { return imageFolder_; }

private:
    std::filesystem::path root_;
    std::filesystem::path imageFolder_;
    std::filesystem::path mounted_;
    std::string reason_;
};

} // namespace segcore::testing
