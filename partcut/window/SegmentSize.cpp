/*
 * Turns the text of the size box into a 32-bit whole number. One pass over the text marks how far
 * a number reaches, from_chars then converts just that part, and the result is rounded before its
 * range is tested. A text without a number gives 0, while one whose number is too large gives an
 * empty result, so callers can tell the two apart.
 */
#include "partcut/window/SegmentSize.h"

#include <charconv>
#include <cmath>
#include <string>

namespace partcut {
namespace {

// Compares by hand because std::isdigit depends on the locale and is undefined for negative char
// values.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the run of digits at `at`.
std::size_t Digits(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - at;
}

} // namespace

std::optional<std::int32_t> ReadSegmentSize(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) {
        return 0;
    }
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t start = at;
    const std::size_t whole = Digits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = Digits(text, at + 1);
        // A point counts with digits on either side, so "5." and ".5" pass and a lone "." does
        // not.
        if (whole + fraction > 0) {
            at += 1 + fraction;
        }
    }
    if (whole + fraction == 0) {
        return 0;
    }
    bool tinyExponent = false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t sign = at + 1;
        const bool minus = sign < text.size() && text[sign] == '-';
        if (sign < text.size() && (text[sign] == '+' || text[sign] == '-')) {
            ++sign;
        }
        // An exponent without digits is left out: "1e-x" reads as 1.
        if (const std::size_t exponent = Digits(text, sign); exponent > 0) {
            at = sign + exponent;
            tinyExponent = minus;
        }
    }

    // from_chars takes no '+' in the exponent; the number is rebuilt without one.
    std::string number(text.substr(start, at - start));
    if (const std::size_t plus = number.find('+'); plus != std::string::npos) {
        number.erase(plus, 1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars reports both extremes with one error, so the exponent's sign decides: "1e400"
        // is empty, "1e-400" is 0.
        if (!tinyExponent) {
            return std::nullopt;
        }
        value = 0; // too small to tell from zero
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return 0;
    }
    // nearbyint rounds in the default mode: to nearest, halves to even.
    const double rounded = std::nearbyint(negative ? -value : value);
    // Tested after rounding: 2147483647.4 becomes 2147483647 and fits, 2147483647.5 becomes
    // 2147483648 and does not.
    if (rounded < INT32_MIN || rounded > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace partcut
