// Any path either fails to cut, or gives names made of its folder part, its base name and a
// suffix of a dot and three digits, or ".src".
#include "segcore/naming/SegmentNaming.h"
#include "segcore/report/RuntimeFailure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    segcore::SegmentBase base;
    try {
        base = segcore::DecomposePath(path);
    } catch (const segcore::RuntimeFailure&) {
        Require(path.size() < 2 || path.find('/') == std::string::npos);
        return 0;
    }
    Require(!base.Folder.empty() && base.Folder.back() == '/');
    Require(path.compare(0, base.Folder.size() + base.BaseName.size(),
                         base.Folder + base.BaseName) == 0);
    Require(base.BaseName.find('.') == std::string::npos);

    for (const int index : {1, 9, 10, 99, 100, 999, static_cast<int>(1 + size % 999)}) {
        const std::string name = segcore::SegmentFileName(base, static_cast<std::int16_t>(index));
        Require(name.size() == base.Folder.size() + base.BaseName.size() + 4);
        Require(name.compare(0, base.Folder.size(), base.Folder) == 0);
        const std::string_view suffix = std::string_view(name).substr(name.size() - 4);
        Require(suffix[0] == '.');
        Require(std::stoi(std::string(suffix.substr(1))) == index);
    }
    const std::string merged = segcore::MergedFileName(base);
    Require(EndsWith(merged, ".src") && merged.compare(0, base.Folder.size(), base.Folder) == 0);
    return 0;
}
