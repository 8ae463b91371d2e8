#pragma once

#include <filesystem>
#include <string>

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
    // Removes everything the folder holds.
    void Clear() const;

private:
    std::filesystem::path path_;
};

} // namespace segcore::testing
