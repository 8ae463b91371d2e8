#pragma once

#include "segcore/report/ProgressSink.h"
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

// A moment of a run named by what it has copied, not by a number of pumps, which the copy's
// schedule and the device's waits decide: the first pump once the progress has reached a
// percentage of the input.
inline constexpr int FirstChunk = 0;
inline constexpr int FirstSegmentShare =
    static_cast<int>(std::int64_t{SegmentLength} * 100 / SourceLength);
inline constexpr int HalfWayThrough001 = FirstSegmentShare / 2;
inline constexpr int HalfWayThrough002 = (FirstSegmentShare + 100) / 2;

// The progress of a run, watched for a moment.
class ProgressMark : public segcore::ProgressSink {
public:
    explicit ProgressMark(int percent) : percent_(percent) {}
    void Report(int percent) override { reached_ = percent; }
    // True at the first call once the progress has reached the moment, and never again.
    bool Due() {
        if (passed_ || reached_ < percent_) {
            return false;
        }
        passed_ = true;
        return true;
    }

private:
    int percent_;
    int reached_ = 0;
    bool passed_ = false;
};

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
