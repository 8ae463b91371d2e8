#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace partcut {

// Reads the number at the front of `text` leniently: leading blanks, an optional sign, digits
// with an optional fraction and exponent; anything after it is ignored, and a text with no
// number in front reads 0. Rounds half to even. Empty when the value does not fit 32 bits.
std::optional<std::int32_t> ReadSegmentSize(std::string_view text);

} // namespace partcut
