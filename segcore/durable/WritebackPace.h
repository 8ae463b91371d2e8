#pragma once

#include <cstdint>
#include <sys/types.h>

// Inside the engine (segcore/durable/Durability.h): how much is written before its writeback
// starts. A range is what the device writes in about 25 ms at the pace it kept over the last few
// ranges waited for: a slow disk is waited for in short steps (a MiB at 20 MB/s is 50 ms), so that
// no single wait holds the window's events back for long, while a fast one is handed few, large
// requests, which it writes faster. Arithmetic only: the caller says when each wait ended.
namespace segcore {

class WritebackPace {
public:
    static constexpr off_t FirstRange = off_t{1} << 20;
    static constexpr off_t SmallestRange = off_t{256} << 10;
    static constexpr off_t LargestRange = off_t{8} << 20;
    static constexpr std::int64_t RangeTime = 25'000'000; // nanoseconds
    static constexpr int WaitsPerPace = 4;

    off_t Range() const noexcept { return range_; }
    // A range of `bytes` was waited for, its wait ending at `now` (steady nanoseconds). The
    // first wait only starts the clock; after the next `WaitsPerPace`, the range follows their
    // bytes over the time since.
    void Waited(off_t bytes, std::int64_t now) noexcept;
    // Its files may be on another device.
    void Reset() noexcept { *this = WritebackPace{}; }

private:
    off_t range_ = FirstRange;
    std::int64_t since_ = 0;
    off_t bytes_ = 0;
    int waits_ = 0;
};

} // namespace segcore
