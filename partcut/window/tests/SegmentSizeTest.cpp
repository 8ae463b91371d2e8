/*
 * Checks the size reader against a table of texts and expected values: signs, blanks, fractions,
 * exponents, trailing text and both ends of the 32-bit range.
 */
#include "partcut/window/SegmentSize.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadSegmentSizeTest, ReadsTheNumberInFrontRoundingHalfToEven) {
    // "25e-1" is 2.5 and rounds to the even 2, "3.5" goes up to 4, and "0x10" stops at the x and
    // gives 0.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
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
        {"2147483647.5", std::nullopt},
        {"2147483647.4", 2147483647},
        {"99999999999", std::nullopt},
        {"-99999999999", std::nullopt},
        {"1e400", std::nullopt},
        {"1e-400", 0},
        {"000000000000000000000000012", 12},
    };
    for (const auto& [text, expected] : cases) {
        // The quotes make blanks and the empty text visible in a failure.
        EXPECT_EQ(partcut::ReadSegmentSize(text), expected) << '"' << text << '"';
    }
}

} // namespace
