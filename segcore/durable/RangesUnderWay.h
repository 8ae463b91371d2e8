#pragma once

#include <array>
#include <cstddef>
#include <sys/types.h>

// Inside the engine (segcore/durable/Durability.h): the ranges whose writeback was started and not
// yet waited for, oldest first. The oldest is to be waited for while more than `MostInFlight`
// ranges and more than as many ranges' worth of bytes are under way (small files' ranges are
// small: counted alone, they would leave the device little to do), or more than `MostRanges`.
namespace segcore {

struct WritebackRange {
    int fd;
    off_t from;
    off_t length;
};

class RangesUnderWay {
public:
    static constexpr std::size_t MostInFlight = 2;
    static constexpr std::size_t MostRanges = 32;

    // Room for one more than `MostRanges`, and for the last range of each of the two files a
    // close releases before it waits.
    static constexpr std::size_t Capacity = MostRanges + 3;

    bool Empty() const noexcept { return count_ == 0; }
    // Whether the oldest is to be waited for, ranges being `range` bytes now.
    bool TooMany(off_t range) const noexcept;
    void Push(WritebackRange range) noexcept;
    WritebackRange PopOldest() noexcept;
    // Drops the ranges of a descriptor about to be closed, or whose flush waited for them all;
    // the others keep their order.
    void Forget(int fd) noexcept;
    void Clear() noexcept {
        count_ = 0;
        bytes_ = 0;
    }

private:
    std::array<WritebackRange, Capacity> ranges_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    off_t bytes_ = 0;
};

} // namespace segcore
