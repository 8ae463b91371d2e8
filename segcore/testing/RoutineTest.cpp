#include "segcore/testing/RoutineTest.h"

#include "segcore/RuntimeFailure.h"
#include "segcore/testing/FaultSeam.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace segcore::testing {

std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    return quoted.append(path).append("'");
}

void ExpectReason(const Reason& reason) {
    const std::string& said = LastFailureReason();
    EXPECT_NE(said.find(Quoted(reason.named)), std::string::npos)
        << "the reason names " << reason.named << ": " << said;
    const std::string why = reason.text != nullptr ? reason.text : std::strerror(reason.error);
    EXPECT_NE(said.find(why), std::string::npos) << "the reason says " << why << ": " << said;
}

void ExpectReasonWithin(const std::filesystem::path& folder, int error) {
    ExpectReasonWithin(folder, std::strerror(error));
}

void ExpectReasonWithin(const std::filesystem::path& folder, const char* text) {
    const std::string& said = LastFailureReason();
    std::string quoted = "'";
    quoted.append(folder.string());
    EXPECT_NE(said.find(quoted), std::string::npos)
        << "the reason names " << folder << ": " << said;
    EXPECT_NE(said.find(text), std::string::npos) << "the reason says " << text << ": " << said;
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
