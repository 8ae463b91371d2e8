#include "partcut/SegmentSize.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <utility>

namespace {

// A value outside 32 bits reads 0, a size the split refuses after its own earlier tests.
TEST(ReadSegmentSizeTest, ReadsTheNumberInFrontRoundingHalfToEven) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"65536", 65536},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"", 0},
        {"abc", 0},
        {"  12", 12},
        {"\t7", 7},
        {"12abc", 12},
        {"-5", -5},
        {"+5", 5},
        {"1e3", 1000},
        {"1E+3x", 1000},
        {"25e-1", 2},
        {"1e", 1},
        {"1e-x", 1},
        {".5", 0},
        {"1.5", 2},
        {"5.", 5},
        {".", 0},
        {"-", 0},
        {"- 5", 0},
        {"1 000", 1},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483647.5", 0},
        {"2147483647.4", 2147483647},
        {"99999999999", 0},
        {"-99999999999", 0},
        {"1e400", 0},
        {"1e-400", 0},
        {"000000000000000000000000012", 12},
        {"inf", 0},
        {"nan", 0},
        {"1e+3", 1000},
        {"  -0.4", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(partcut::ReadSegmentSize(text), expected) << '"' << text << '"';
    }
}

} // namespace
