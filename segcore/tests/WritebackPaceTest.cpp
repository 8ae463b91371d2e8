#include "segcore/durable/WritebackPace.h"

#include "segcore/testing/fixtures/TableRows.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

using namespace segcore;
using namespace segcore::testing;

constexpr off_t MiB = off_t{1} << 20;
constexpr std::int64_t Millisecond = 1'000'000;

// Ranges of `bytes` waited for `waits` times, one every `every` nanoseconds, and the range that
// follows.
struct Waits : Row {
    off_t bytes;
    int waits;
    std::int64_t every;
    off_t range;
};

class WritebackPaceTest : public ::testing::TestWithParam<Waits> {};

TEST_P(WritebackPaceTest, RangeFollowsTheDevice) {
    const Waits& row = GetParam();
    WritebackPace pace;
    std::int64_t now = 1'000 * Millisecond;
    for (int i = 0; i < row.waits; ++i) {
        pace.Waited(row.bytes, now);
        now += row.every;
    }
    EXPECT_EQ(pace.Range(), row.range);
}

// The first wait starts the clock; the four after it set the pace: 4 MiB in 40 ms is a range
// of 2.5 MiB per 25 ms.
INSTANTIATE_TEST_SUITE_P(
    Devices, WritebackPaceTest,
    ::testing::Values(Waits{{"before any wait"}, MiB, 0, 10 * Millisecond, MiB},
                      Waits{{"four waits are not yet a pace"}, MiB, 4, 200 * Millisecond, MiB},
                      Waits{
                          {"a device at 100 MB per second"}, MiB, 5, 10 * Millisecond, MiB * 5 / 2},
                      Waits{{"a slow disk is waited for in short steps"},
                            MiB,
                            5,
                            200 * Millisecond,
                            WritebackPace::SmallestRange},
                      Waits{{"a fast disk gets large ranges"},
                            8 * MiB,
                            5,
                            Millisecond,
                            WritebackPace::LargestRange},
                      Waits{{"no time passed"}, MiB, 5, 0, WritebackPace::LargestRange}),
    RowNames());

// A pace is taken over the waits since the last one; a new operation starts afresh.
TEST(WritebackPace, EachPaceIsOfItsOwnWaits) {
    WritebackPace pace;
    std::int64_t now = 0;
    for (int i = 0; i < 5; ++i, now += 200 * Millisecond) {
        pace.Waited(MiB, now);
    }
    ASSERT_EQ(pace.Range(), WritebackPace::SmallestRange);
    for (int i = 0; i < 5; ++i, now += 10 * Millisecond) {
        pace.Waited(MiB, now);
    }
    EXPECT_EQ(pace.Range(), MiB * 5 / 2) << "the slow waits before did not count again";
    pace.Reset();
    EXPECT_EQ(pace.Range(), WritebackPace::FirstRange);
}

} // namespace
