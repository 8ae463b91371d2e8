#include "partcut/SegmentSize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace partcut {
namespace {

bool IsDigit(std::string_view text, std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

} // namespace

std::int32_t ReadSegmentSize(std::string_view text) {
    std::size_t at = std::min(text.find_first_not_of(" \t"), text.size());
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    // from_chars would also take "inf", "nan" and hexadecimal digits; only a decimal is a size.
    if (!IsDigit(text, at) && !(at < text.size() && text[at] == '.' && IsDigit(text, at + 1))) {
        return 0;
    }
    const char* first = text.data() + at;
    double value = 0;
    const std::errc error = std::from_chars(first, text.data() + text.size(), value).ec;
    if (error == std::errc::result_out_of_range) {
        // Too small to tell from zero reads 0; too large does not fit.
        return 0;
    }
    // nearbyint rounds in the default mode: to nearest, halves to even.
    const double rounded = std::nearbyint(negative ? -value : value);
    if (error != std::errc() || rounded < INT32_MIN || rounded > INT32_MAX) {
        return 0;
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace partcut
