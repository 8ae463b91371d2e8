#pragma once

#include "segcore/EventPump.h"
#include "segcore/ProgressSink.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace segcore::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the folder, as the routines take it.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from position to position, so a misplaced byte shows.
Bytes Pattern(std::size_t length, std::uint32_t seed = 1);
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// Sorted names of the folder's entries.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);
// What the folder holds: per name its kind and bytes (large files by length only), so that
// "nothing changed" is one comparison.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);
// Descriptors this process holds open now.
int OpenDescriptorCount();
bool AnyFileNumberOpen();

// ".001" .. ".999", written out independently of the code under test.
std::string SegmentSuffix(int index);

// Runs `command` through the shell; true when it exits 0.
bool Shell(const std::string& command);

struct NullSink : ProgressSink {
    void Report(int) override {}
};
struct NullPump : EventPump {
    void Pump() override {}
};

} // namespace segcore::testing
