#pragma once

#include "partcut/Module1.h"
#include "partjoin/Module1.h"
#include "segcore/testing/TestFiles.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace kalvoro::devices {

// A split or a join of 96 MiB, set up in a folder: long enough that a signal or a kill finds
// a segment half written with its reservation ahead, and a segment that waits for its commit.
struct Routine {
    const char* name;
    // Writes the input into the folder; returns the path the user would choose.
    std::function<std::string(const std::filesystem::path&)> prepare;
    std::function<segcore::ResultCode(const std::string&, segcore::ProgressSink&,
                                      segcore::EventPump&, std::int16_t&)>
        run;
};

inline constexpr std::size_t SourceLength = std::size_t{96} << 20;
inline constexpr std::int32_t SegmentLength = 80 << 20;
// The pumps of a run: two a chunk of at most 12000 bytes, one after each segment.
inline constexpr int PumpsOfFirstSegment = 2 * (SegmentLength / 12000 + 1) + 1;

inline const Routine Split{
    "split",
    [](const std::filesystem::path& folder) {
        const std::string path = (folder / "src.bin").string();
        segcore::testing::WriteFile(path, segcore::testing::Pattern(SourceLength));
        return path;
    },
    [](const std::string& path, auto& progress, auto& pump, auto& count) {
        return partcut::SplitIntoSegments(path, SegmentLength, progress, pump, count);
    }};

inline const Routine Join{
    "join",
    [](const std::filesystem::path& folder) {
        const auto parts =
            segcore::testing::Cut(segcore::testing::Pattern(SourceLength), SegmentLength);
        for (std::size_t n = 0; n < parts.size(); ++n) {
            segcore::testing::WriteFile(
                (folder / ("src" + segcore::testing::SegmentSuffix(static_cast<int>(n + 1))))
                    .string(),
                parts[n]);
        }
        return (folder / "src.001").string();
    },
    [](const std::string& path, auto& progress, auto& pump, auto& count) {
        return partjoin::JoinSegments(path, progress, pump, count);
    }};

inline void PrintTo(const Routine& routine, std::ostream* os) {
    *os << routine.name;
}

} // namespace kalvoro::devices
