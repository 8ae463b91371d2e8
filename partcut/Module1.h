#pragma once

#include "segcore/report/ResultCode.h"

#include <cstdint>
#include <string>

namespace segcore {
struct ProgressSink;
struct EventPump;
} // namespace segcore

namespace partcut {

// Cuts the file at `path` into segments of `size` bytes named base.001, base.002, ... beside it.
// 0: done, `segmentCount` set; 1: no such file; 2: size below 1; 3: more than 999 segments;
// 4: a run-time failure (every file is closed, segments written so far stay).
segcore::ResultCode SplitIntoSegments(const std::string& path, std::int32_t size,
                                      segcore::ProgressSink& progress, segcore::EventPump& pump,
                                      std::int16_t& segmentCount);

} // namespace partcut
