#pragma once

#include "segcore/ProgressSink.h"
#include "segcore/testing/TestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace segcore::testing {

// Every percentage reported, each checked to lie in 0..100.
struct Percentages : ProgressSink {
    std::vector<int> seen;
    void Report(int percent) override;
};

// A fixture for the routines: a scratch folder, and afterwards no file number open, no
// descriptor leaked and no fault left armed.
class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir dir;
    Percentages progress;
    NullPump pump;
    std::int16_t count = -7; // the routines set it on success only
    int descriptors = 0;
};

} // namespace segcore::testing
