#pragma once

#include "segcore/testing/LoopDisk.h"
#include "tests/devices/Routines.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace kalvoro::devices {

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
        path = this->GetParam().routine.prepare(disk.Path());
    }

    segcore::testing::LoopDisk disk{std::uintmax_t{512} << 20};
    std::string path; // what the user would choose
};

} // namespace kalvoro::devices
