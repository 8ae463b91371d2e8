#pragma once

#include <cstdint>
#include <string>

namespace segcore {

// The folder part (through the last '/') and the file name up to its first '.'.
struct SegmentBase {
    std::string Folder;
    std::string BaseName;
};

// Throws RuntimeFailure for a path without '/' (and for any path of one character).
SegmentBase DecomposePath(const std::string& path);

// Folder + BaseName + ".001" .. ".999"; index must lie in 1..999.
std::string SegmentFileName(const SegmentBase& base, std::int16_t index);

// Folder + BaseName + ".src".
std::string MergedFileName(const SegmentBase& base);

inline constexpr std::int16_t MaxSegments = 999;

} // namespace segcore
