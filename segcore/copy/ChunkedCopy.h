#pragma once

#include "segcore/files/FileServices.h"

#include <array>
#include <cstdint>

namespace segcore {

struct ProgressSink;
struct EventPump;

// The chunk sizes, largest first; a chunk is the largest step not above what remains.
inline constexpr std::array<std::int32_t, 9> ChunkLadder{12000, 6000, 3000, 1500, 500,
                                                         100,   25,   5,    1};

// Moves `count` bytes from `source` to `destination` in ladder chunks. After each chunk:
// pump, report done / total as a whole percentage, pump; and while a write waits long for the
// device, the pump runs meanwhile. `done` grows by `count`; moving past
// `total` is a failure, so no report ever exceeds 100.
void CopyChunked(FileNumber source, FileNumber destination, std::int32_t count, std::int32_t& done,
                 std::int32_t total, ProgressSink& progress, EventPump& pump);

} // namespace segcore
