#pragma once

#include <cstdint>
#include <string_view>

namespace partcut {

// Reads the number at the front of `text` leniently: leading blanks, an optional sign, digits
// with an optional fraction and exponent; anything after it is ignored, and a text with no
// number in front reads 0. Rounds half to even. A value outside 32 bits reads 0 as well, a size
// the split refuses in its own order.
std::int32_t ReadSegmentSize(std::string_view text);

} // namespace partcut
