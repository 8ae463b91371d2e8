#pragma once

#include "partcut/Module1.h"
#include "partjoin/Module1.h"
#include "segcore/testing/fixtures/TestFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kalvoro {

// A routine run on a set-up of its own in a folder: what it is given, and the call.
struct Routine {
    const char* name;
    // Writes an input of `length` bytes into the folder; returns the path the user would choose.
    std::function<std::string(const std::filesystem::path&, std::size_t length)> prepare;
    std::function<segcore::ResultCode(const std::string&, segcore::ProgressSink&,
                                      segcore::EventPump&, std::int16_t&)>
        run;
    // The files a run on an input of `length` writes, by name, with what each must hold.
    std::function<std::map<std::string, segcore::testing::Bytes>(std::size_t length)> written;
};

// A split of src.bin into segments of `segment` bytes.
inline Routine SplitInto(std::int32_t segment) {
    using namespace segcore::testing;
    const auto segments = [segment](std::size_t length) {
        std::map<std::string, Bytes> written;
        const std::vector<Bytes> parts = Cut(Pattern(length), static_cast<std::size_t>(segment));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            written["src" + SegmentSuffix(static_cast<int>(i + 1))] = parts[i];
        }
        return written;
    };
    return {"split",
            [](const std::filesystem::path& folder, std::size_t length) {
                const std::string path = (folder / "src.bin").string();
                WriteFile(path, Pattern(length));
                return path;
            },
            [segment](const std::string& path, auto& progress, auto& pump, auto& count) {
                return partcut::SplitIntoSegments(path, segment, progress, pump, count);
            },
            segments};
}

// A join of src.001, src.002, … of `segment` bytes each (the last one the rest) into src.src.
inline Routine JoinOf(std::int32_t segment) {
    using namespace segcore::testing;
    return {"join",
            [segment](const std::filesystem::path& folder, std::size_t length) {
                const std::vector<Bytes> parts =
                    Cut(Pattern(length), static_cast<std::size_t>(segment));
                for (std::size_t i = 0; i < parts.size(); ++i) {
                    WriteFile((folder / ("src" + SegmentSuffix(static_cast<int>(i + 1)))).string(),
                              parts[i]);
                }
                return (folder / "src.001").string();
            },
            [](const std::string& path, auto& progress, auto& pump, auto& count) {
                return partjoin::JoinSegments(path, progress, pump, count);
            },
            [](std::size_t length) {
                return std::map<std::string, Bytes>{{"src.src", Pattern(length)}};
            }};
}

inline void PrintTo(const Routine& routine, std::ostream* os) {
    *os << routine.name;
}

} // namespace kalvoro
