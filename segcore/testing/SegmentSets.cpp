/*
 * Builds the numbered segment files the tests work on and reads them back as one run of bytes.
 * Cut's parts go to MakeSet, which writes them under the names SegmentSuffix gives.
 */
#include "segcore/testing/SegmentSets.h"

#include <algorithm>

namespace segcore::testing {

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<Bytes> Cut(const Bytes& source, std::size_t length) {
    std::vector<Bytes> parts;
    // The step must be above zero or the loop never ends. Ten bytes at length 4 give 4, 4 and 2;
    // an empty source gives no parts.
    for (std::size_t at = 0; at < source.size(); at += length) {
        const auto from = source.begin() + static_cast<long>(at);
        parts.emplace_back(from, from + static_cast<long>(std::min(length, source.size() - at)));
    }
    return parts;
}

Bytes MakeSet(const TempDir& dir, const std::string& base, const std::vector<Bytes>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        WriteFile(dir / (base + SegmentSuffix(static_cast<int>(i + 1))), parts[i]);
    }
    return Concat(parts);
}

Bytes Concat(const TempDir& dir, const std::string& base, int segments) {
    std::vector<Bytes> parts;
    for (int n = 1; n <= segments; ++n) {
        parts.push_back(ReadFile(dir / (base + SegmentSuffix(n))));
    }
    return Concat(parts);
}

std::string SegmentSuffix(int index) {
    const std::string digits = std::to_string(index);
    std::string suffix = ".000";
    // The digits overwrite the zeros from the right: 7 gives ".007", 12 gives ".012".
    suffix.replace(suffix.size() - std::min<std::size_t>(3, digits.size()), 3, digits);
    return suffix;
}

} // namespace segcore::testing
