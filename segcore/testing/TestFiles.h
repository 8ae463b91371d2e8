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

// Segment sets, named independently of the code under test.
Bytes Concat(const std::vector<Bytes>& parts);
// `source` cut into parts of `length` bytes, the last one shorter.
std::vector<Bytes> Cut(const Bytes& source, std::size_t length);
// Writes base.001, base.002, ... of `dir` with `parts`; returns them joined.
Bytes MakeSet(const TempDir& dir, const std::string& base, const std::vector<Bytes>& parts);
// base.001 .. base.N of `dir`, one after another.
Bytes Concat(const TempDir& dir, const std::string& base, int segments);
// Sorted names of the folder's entries.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);
// What the folder holds: per name its kind and bytes (large files by length only), so that
// "nothing changed" is one comparison.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);
// Descriptors this process holds open now.
int OpenDescriptorCount();
// True while the file services hold any file open.
bool AnyFileNumberOpen();
// The value a routine's segment count keeps when it is not set (it is set on success only).
inline constexpr std::int16_t CountNotSet = -7;

// ".001" .. ".999", written out independently of the code under test.
std::string SegmentSuffix(int index);

// Leaves `path` with only `allowed`; skips the test as root, whom permissions do not stop.
void Deny(const std::filesystem::path& path, std::filesystem::perms allowed);
// Gives the owner back every right on the folder and what it holds.
void RestorePermissions(const TempDir& dir);

// Runs `command` through the shell; true when it exits 0.
bool Shell(const std::string& command);

} // namespace segcore::testing
