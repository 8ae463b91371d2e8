#pragma once

#include "segcore/report/RuntimeFailure.h"

#include <concepts>
#include <cstdint>

namespace segcore {

template <typename T>
concept Counter = std::same_as<T, std::int16_t> || std::same_as<T, std::int32_t>;

// Counter arithmetic never wraps: an overflow is a run-time failure.
template <Counter T> T CheckedAdd(T a, T b) {
    T sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw RuntimeFailure("counter overflow");
    }
    return sum;
}

template <Counter T> T CheckedSub(T a, T b) {
    T difference;
    if (__builtin_sub_overflow(a, b, &difference)) {
        throw RuntimeFailure("counter overflow");
    }
    return difference;
}

} // namespace segcore
