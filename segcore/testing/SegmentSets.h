#pragma once

#include "segcore/testing/FileBytes.h"
#include "segcore/testing/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Segment sets, named independently of the code under test.
namespace segcore::testing {

Bytes Concat(const std::vector<Bytes>& parts);
// `source` cut into parts of `length` bytes, the last one shorter.
std::vector<Bytes> Cut(const Bytes& source, std::size_t length);
// Writes base.001, base.002, ... of `dir` with `parts`; returns them joined.
Bytes MakeSet(const TempDir& dir, const std::string& base, const std::vector<Bytes>& parts);
// base.001 .. base.N of `dir`, one after another.
Bytes Concat(const TempDir& dir, const std::string& base, int segments);
// ".001" .. ".999", written out independently of the code under test.
std::string SegmentSuffix(int index);
// The value a routine's segment count keeps when it is not set (it is set on success only).
inline constexpr std::int16_t CountNotSet = -7;

} // namespace segcore::testing
