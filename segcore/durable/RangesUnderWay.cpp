#include "segcore/durable/RangesUnderWay.h"

#include <cassert>

namespace segcore {

bool RangesUnderWay::TooMany(off_t range) const noexcept {
    return count_ > MostRanges ||
           (count_ > MostInFlight && bytes_ > static_cast<off_t>(MostInFlight) * range);
}

void RangesUnderWay::Push(WritebackRange range) noexcept {
    assert(count_ < ranges_.size()); // see Capacity
    ranges_[(first_ + count_++) % ranges_.size()] = range;
    bytes_ += range.length;
}

WritebackRange RangesUnderWay::PopOldest() noexcept {
    const WritebackRange oldest = ranges_[first_];
    first_ = (first_ + 1) % ranges_.size();
    --count_;
    bytes_ -= oldest.length;
    return oldest;
}

void RangesUnderWay::Forget(int fd) noexcept {
    const std::size_t total = count_;
    for (std::size_t i = 0; i < total; ++i) {
        const WritebackRange range = PopOldest();
        if (range.fd != fd) {
            Push(range);
        }
    }
}

} // namespace segcore
