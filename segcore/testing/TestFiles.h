#pragma once

#include "segcore/testing/NullPump.h"
#include "segcore/testing/NullSink.h"
#include "segcore/testing/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace segcore::testing {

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

// Leaves `path` with only `allowed`; skips the test as root, whom permissions do not stop.
void Deny(const std::filesystem::path& path, std::filesystem::perms allowed);
// Gives the owner back every right on the folder and what it holds.
void RestorePermissions(const TempDir& dir);

// A table row's description as a test name: "a FIFO at 002" gives "a_FIFO_at_002".
std::string CaseName(const std::string& what);

// Runs `command` through the shell; true when it exits 0.
bool Shell(const std::string& command);

} // namespace segcore::testing
