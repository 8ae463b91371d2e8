#pragma once

#include <string>

namespace segcore::testing {

// A block device over a file: what a user's disk partition is to a program writing to it.
// Attaching one needs root; Path() is empty where it could not be had.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image);
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice();

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace segcore::testing
