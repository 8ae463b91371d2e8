#pragma once

#include <cstdint>

namespace segcore {

// 0 is success; 1 to 4 are the failures each routine lists. 4 is always a run-time failure.
using ResultCode = std::int16_t;

} // namespace segcore
