#include "segcore/naming/CheckedMath.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

using segcore::CheckedAdd;
using segcore::CheckedSub;
using segcore::RuntimeFailure;

template <typename T> void ExpectTrapsAtBothEnds() {
    constexpr T max = std::numeric_limits<T>::max();
    constexpr T min = std::numeric_limits<T>::min();
    EXPECT_EQ(CheckedAdd<T>(max - 1, 1), max);
    EXPECT_EQ(CheckedSub<T>(min + 1, 1), min);
    EXPECT_THROW(CheckedAdd<T>(max, 1), RuntimeFailure);
    EXPECT_THROW(CheckedAdd<T>(min, -1), RuntimeFailure);
    EXPECT_THROW(CheckedSub<T>(min, 1), RuntimeFailure);
    EXPECT_THROW(CheckedSub<T>(0, min), RuntimeFailure);
}

TEST(CheckedMathTest, SixteenBitCountersTrapOverflow) {
    ExpectTrapsAtBothEnds<std::int16_t>();
}
TEST(CheckedMathTest, ThirtyTwoBitCountersTrapOverflow) {
    ExpectTrapsAtBothEnds<std::int32_t>();
}

} // namespace
