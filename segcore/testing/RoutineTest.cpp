#include "segcore/testing/RoutineTest.h"

#include "segcore/testing/FaultSeam.h"

namespace segcore::testing {

void RoutineTest::SetUp() {
    descriptors = OpenDescriptorCount();
}

void RoutineTest::TearDown() {
    FaultSeam::Reset();
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

} // namespace segcore::testing
