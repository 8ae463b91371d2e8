#include "segcore/durable/RangesUnderWay.h"

#include "segcore/testing/fixtures/TableRows.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace segcore;
using namespace segcore::testing;

constexpr off_t MiB = off_t{1} << 20;

// `count` ranges of `each` bytes under way, ranges being `range` bytes now.
struct UnderWay : Row {
    std::size_t count;
    off_t each;
    off_t range;
    bool waitForOldest;
};

class RangesUnderWayTest : public ::testing::TestWithParam<UnderWay> {};

TEST_P(RangesUnderWayTest, OldestIsWaitedForWhenTooMuchIsUnderWay) {
    const UnderWay& row = GetParam();
    RangesUnderWay ranges;
    for (std::size_t i = 0; i < row.count; ++i) {
        ranges.Push({3, static_cast<off_t>(i) * row.each, row.each});
    }
    EXPECT_EQ(ranges.TooMany(row.range), row.waitForOldest);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, RangesUnderWayTest,
    ::testing::Values(
        UnderWay{{"two ranges"}, 2, MiB, MiB, false}, UnderWay{{"three ranges"}, 3, MiB, MiB, true},
        UnderWay{{"three small ranges of a small file"}, 3, 4096, MiB, false},
        UnderWay{{"many small ranges"}, RangesUnderWay::MostRanges, 4096, MiB, false},
        UnderWay{{"more than the most ranges"}, RangesUnderWay::MostRanges + 1, 4096, MiB, true},
        UnderWay{{"three ranges while the ranges grew"}, 3, MiB, 2 * MiB, false}),
    RowNames());

// Forgetting a file's ranges keeps the others' in their order, across the ring's end.
TEST(RangesUnderWay, ForgetKeepsTheOthersInOrder) {
    RangesUnderWay ranges;
    for (off_t i = 0; i < static_cast<off_t>(RangesUnderWay::Capacity) - 1; ++i) {
        ranges.Push({7, i, 1});
    }
    for (std::size_t i = 0; i + 1 < RangesUnderWay::Capacity; ++i) {
        ranges.PopOldest();
    }
    for (off_t i = 0; i < 6; ++i) {
        ranges.Push({i % 2 == 0 ? 3 : 4, i, 1});
    }
    ranges.Forget(4);
    std::vector<off_t> left;
    while (!ranges.Empty()) {
        const WritebackRange range = ranges.PopOldest();
        EXPECT_EQ(range.fd, 3);
        left.push_back(range.from);
    }
    EXPECT_EQ(left, (std::vector<off_t>{0, 2, 4}));
}

} // namespace
