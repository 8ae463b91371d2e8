#pragma once

#include <chrono>
#include <ctime>

namespace segqt {

// The steady clock at the resolution of the kernel's tick (a few milliseconds). The pump asks it
// twice per chunk: the fine clock costs several times as much to read, and on a fast disk that
// is a measurable share of the copy, for a precision the window has no use for.
struct CoarseClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<CoarseClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
        return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    }
};

} // namespace segqt
