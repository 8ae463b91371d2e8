#include "segcore/testing/RoutineTest.h"

#include "segcore/FaultSeam.h"

namespace segcore::testing {

void Percentages::Report(int percent) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    seen.push_back(percent);
}

void RoutineTest::SetUp() { descriptors = OpenDescriptorCount(); }

void RoutineTest::TearDown() {
    FaultSeam::Reset();
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

} // namespace segcore::testing
