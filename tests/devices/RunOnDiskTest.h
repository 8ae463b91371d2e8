#pragma once

#include "segcore/testing/disks/LoopDisk.h"
#include "tests/Routines.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace kalvoro::devices {

using kalvoro::Routine;

// A split or a join of 96 MiB, set up in a folder: long enough that a signal or a kill finds
// a segment half written with its reservation ahead, and a segment that waits for its commit.
inline constexpr std::size_t SourceLength = std::size_t{96} << 20;
inline constexpr std::int32_t SegmentLength = 80 << 20;
// The pumps of a run: two a chunk of at most 12000 bytes, one after each segment.
inline constexpr int PumpsOfFirstSegment = 2 * (SegmentLength / 12000 + 1) + 1;

inline const Routine Split = SplitInto(SegmentLength);
inline const Routine Join = JoinOf(SegmentLength);

// Blocks the file system takes for its map of a file's blocks, beside its data.
inline constexpr std::uintmax_t MapBlocks = std::uintmax_t{64} << 10;

// A row's routine run on a real file system, where blocks are counted as on a user's disk:
// the disk is made and the routine's input written on it before each test, which is skipped
// where the machine cannot make the disk. `Row` names its routine `routine`.
template <class Row> class RunOnDiskTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        if (!disk.Ready()) {
            GTEST_SKIP() << "no real file system to count blocks on: " << disk.Reason();
        }
        path = this->GetParam().routine.prepare(disk.Path(), SourceLength);
    }

    segcore::testing::LoopDisk disk{std::uintmax_t{512} << 20};
    std::string path; // what the user would choose
};

} // namespace kalvoro::devices
