#pragma once

#include "segcore/report/ResultCode.h"

#include <cstdint>
#include <string>

namespace segcore {
struct ProgressSink;
struct EventPump;
} // namespace segcore

namespace partjoin {

// Joins base.001, base.002, ... (up to the first missing number) of the set that `path` belongs
// to into a new base.src beside them.
// 0: done, `segmentCount` set; 1: no such file; 2: no base.001; 3: base.src exists;
// 4: a run-time failure (every file is closed; base.src stays as far as it was written).
segcore::ResultCode JoinSegments(const std::string& path, segcore::ProgressSink& progress,
                                 segcore::EventPump& pump, std::int16_t& segmentCount);

} // namespace partjoin
