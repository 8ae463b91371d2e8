#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// What a folder and this process hold, to compare before and after a run.
namespace segcore::testing {

// Sorted names of the folder's entries.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);
// What the folder holds: per name its kind and bytes (large files by length only), so that
// "nothing changed" is one comparison.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);
// Descriptors this process holds open now.
int OpenDescriptorCount();
// True while the file services hold any file open.
bool AnyFileNumberOpen();

} // namespace segcore::testing
