#include "segcore/testing/FolderState.h"

#include "segcore/testing/FaultSeam.h"
#include "segcore/testing/FileBytes.h"

#include <algorithm>

namespace segcore::testing {

namespace fs = std::filesystem;

std::vector<std::string> ListFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        std::string& what = entries[path.filename().string()];
        if (entry.is_symlink()) {
            what = "link to " + fs::read_symlink(path).string();
        } else if (entry.is_directory()) {
            what = "folder";
        } else if (entry.file_size() > (16u << 20)) {
            what = "large file of " + std::to_string(entry.file_size());
        } else {
            const Bytes bytes = ReadFile(path.string());
            what = "file " + std::string(bytes.begin(), bytes.end());
        }
    }
    return entries;
}

int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1; // the iterator's own
}

bool AnyFileNumberOpen() {
    return FaultSeam::OpenFiles() != 0;
}

} // namespace segcore::testing
