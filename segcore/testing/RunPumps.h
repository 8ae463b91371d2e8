#pragma once

#include "segcore/ChunkedCopy.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace segcore::testing {

// The chunks a copy of `count` bytes takes: each the largest step of the ladder not above what
// remains.
inline int ChunksOf(std::size_t count) {
    int chunks = 0;
    for (const std::int32_t step : ChunkLadder) {
        chunks += static_cast<int>(count / static_cast<std::size_t>(step));
        count %= static_cast<std::size_t>(step);
    }
    return chunks;
}

// The pumps of a run that moves segments of these lengths: one before and one after each
// chunk's report, and one as each segment's file is closed.
template <typename Segment> int PumpsOfARun(const std::vector<Segment>& segments) {
    int pumps = 0;
    for (const Segment& segment : segments) {
        pumps += 2 * ChunksOf(segment.size()) + 1;
    }
    return pumps;
}

} // namespace segcore::testing
