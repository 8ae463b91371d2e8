#pragma once

#include "segcore/testing/Percentages.h"
#include "segcore/testing/TestFiles.h"

#include <gtest/gtest.h>

namespace segcore::testing {

// A fixture for the routines: a scratch folder, and afterwards no file number open, no
// descriptor leaked and no fault left armed.
class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir dir;
    Percentages progress;
    NullPump pump;
    std::int16_t count = CountNotSet;
    int descriptors = 0;
};

} // namespace segcore::testing
