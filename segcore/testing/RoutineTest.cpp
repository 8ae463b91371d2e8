#include "segcore/testing/RoutineTest.h"

#include "segcore/RuntimeFailure.h"
#include "segcore/testing/FaultSeam.h"

#include <cstring>

namespace segcore::testing {

void ExpectReason(const Reason& reason) {
    const std::string& said = LastFailureReason();
    EXPECT_NE(said.find("'" + reason.named + "'"), std::string::npos)
        << "the reason names " << reason.named << ": " << said;
    const std::string why = reason.text != nullptr ? reason.text : std::strerror(reason.error);
    EXPECT_NE(said.find(why), std::string::npos) << "the reason says " << why << ": " << said;
}

void RoutineTest::SetUp() {
    descriptors = OpenDescriptorCount();
}

void RoutineTest::TearDown() {
    FaultSeam::Reset();
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

} // namespace segcore::testing
