// Any text reads as a size without harm, and a text without a digit reads 0.
#include "partcut/SegmentSize.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t value = partcut::ReadSegmentSize(text);
    if (text.find_first_of("0123456789") == std::string_view::npos && value != 0) {
        __builtin_trap();
    }
    return 0;
}
