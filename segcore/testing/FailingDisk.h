#pragma once

#include <filesystem>
#include <string>

namespace segcore::testing {

// A real ext4 file system on a loop device whose backing file lies on a small tmpfs: once
// that tmpfs is full, the device fails the writes the kernel makes long after a program's
// write() returned. Setting it up needs root; Reason() says why it could not be made.
class FailingDisk {
public:
    FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;
    ~FailingDisk();

    bool Ready() const { return reason_.empty(); }
    const std::string& Reason() const { return reason_; }
    // The mounted file system.
    const std::filesystem::path& Path() const { return mounted_; }
    // Writes everything out, then leaves the device room for about `bytes` more.
    void LeaveRoom(std::uintmax_t bytes);

private:
    bool Run(const std::string& command, const char* what);

    std::filesystem::path root_;
    std::filesystem::path backing_;
    std::filesystem::path mounted_;
    std::string device_;
    std::string reason_;
    int stage_ = 0; // how far the set-up got, for the tear-down
};

} // namespace segcore::testing
