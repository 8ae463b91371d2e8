#include "segcore/durable/WritebackPace.h"

#include <algorithm>

namespace segcore {

void WritebackPace::Waited(off_t bytes, std::int64_t now) noexcept {
    if (waits_++ == 0) {
        since_ = now;
        return;
    }
    bytes_ += bytes;
    if (waits_ <= WaitsPerPace) {
        return;
    }
    const std::int64_t took = now - since_;
    const double range = took <= 0
                             ? static_cast<double>(LargestRange)
                             : static_cast<double>(bytes_) * RangeTime / static_cast<double>(took);
    range_ = std::clamp(static_cast<off_t>(range), SmallestRange, LargestRange);
    since_ = 0;
    bytes_ = 0;
    waits_ = 0;
}

} // namespace segcore
