#include "segcore/naming/SegmentNaming.h"

#include "segcore/report/RuntimeFailure.h"

#include <cstddef>
#include <utility>

namespace segcore {

SegmentBase DecomposePath(const std::string& path) {
    // The forward search starts at the last character but one and steps back until it finds
    // a '/': so a '/' in the last two characters wins over any earlier one, the last '/' is
    // taken otherwise, and a one-character path fails at once.
    if (path.size() < 2) {
        throw RuntimeFailure("cannot use '" + path + "': the path has no folder part");
    }
    std::size_t slash = path.find('/', path.size() - 2);
    if (slash == std::string::npos) {
        slash = path.rfind('/');
    }
    if (slash == std::string::npos) {
        throw RuntimeFailure("cannot use '" + path + "': the path has no folder part");
    }
    std::string rest = path.substr(slash + 1);
    const std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        rest.resize(dot);
    }
    return {path.substr(0, slash + 1), std::move(rest)};
}

std::string SegmentFileName(const SegmentBase& base, std::int16_t index) {
    if (index < 1 || index > MaxSegments) {
        throw RuntimeFailure("segment index out of range");
    }
    const char digits[] = {'.', static_cast<char>('0' + index / 100),
                           static_cast<char>('0' + index / 10 % 10),
                           static_cast<char>('0' + index % 10)};
    std::string name;
    name.reserve(base.Folder.size() + base.BaseName.size() + sizeof digits);
    name.append(base.Folder).append(base.BaseName).append(digits, sizeof digits);
    return name;
}

std::string MergedFileName(const SegmentBase& base) {
    return base.Folder + base.BaseName + ".src";
}

} // namespace segcore
