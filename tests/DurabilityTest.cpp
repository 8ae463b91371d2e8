#include "partcut/Module1.h"
#include "partjoin/Module1.h"
#include "segcore/testing/FailingDisk.h"
#include "segcore/testing/FaultSeam.h"
#include "segcore/testing/RoutineTest.h"
#include "segcore/testing/TestFiles.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace segcore::testing;
namespace fs = std::filesystem;

// A routine run on a set-up of its own in a folder: what it is given, and the call.
struct Routine {
    const char* name;
    // Writes the input into the folder; returns the path the user would choose.
    std::function<std::string(const fs::path&, std::size_t length)> prepare;
    std::function<segcore::ResultCode(const std::string&, segcore::ProgressSink&,
                                      segcore::EventPump&, std::int16_t&)>
        run;
};

const Routine Split{"split",
                    [](const fs::path& folder, std::size_t length) {
                        WriteFile((folder / "src.bin").string(), Pattern(length));
                        return (folder / "src.bin").string();
                    },
                    [](const std::string& path, auto& progress, auto& pump, auto& count) {
                        return partcut::SplitIntoSegments(path, 1 << 20, progress, pump, count);
                    }};

const Routine Join{
    "join",
    [](const fs::path& folder, std::size_t length) {
        const Bytes all = Pattern(length);
        for (std::size_t at = 0, n = 1; at < length; at += 1 << 20, ++n) {
            const auto end = std::min(length, at + (1 << 20));
            WriteFile(
                (folder / ("src" + SegmentSuffix(static_cast<int>(n)))).string(),
                Bytes(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(end)));
        }
        return (folder / "src.001").string();
    },
    [](const std::string& path, auto& progress, auto& pump, auto& count) {
        return partjoin::JoinSegments(path, progress, pump, count);
    }};

std::string RoutineName(const ::testing::TestParamInfo<Routine>& info) {
    return info.param.name;
}
void PrintTo(const Routine& r, std::ostream* os) {
    *os << r.name;
}

class DurabilityTest : public RoutineTest, public ::testing::WithParamInterface<Routine> {};

// "Completed" means on the device: a device that fails the writes the kernel makes after the
// program's write() returned must end the routine with 4, never 0.
TEST_P(DurabilityTest, DeviceFailingDuringWritebackGivesFour) {
    FailingDisk disk;
    if (!disk.Ready()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = GetParam().prepare(disk.Path(), 8u << 20);
    disk.LeaveRoom(1u << 20);
    EXPECT_EQ(GetParam().run(path, progress, pump, count), 4);
    EXPECT_EQ(count, CountNotSet);
}

// Each step towards the device that fails ends the routine with 4 and everything closed.
TEST_P(DurabilityTest, FailingFlushGivesFour) {
    for (const auto call : {segcore::SystemCall::Fdatasync, segcore::SystemCall::Fsync,
                            segcore::SystemCall::WriteBack}) {
        SCOPED_TRACE(static_cast<int>(call));
        TempDir folder;
        const std::string path = GetParam().prepare(folder.Path(), 3u << 20);
        segcore::FaultSeam::FailCall(1, EIO, call);
        EXPECT_EQ(GetParam().run(path, progress, pump, count), 4);
        EXPECT_FALSE(AnyFileNumberOpen());
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        segcore::FaultSeam::Reset();
    }
    EXPECT_EQ(count, CountNotSet);
}

INSTANTIATE_TEST_SUITE_P(Routines, DurabilityTest, ::testing::Values(Split, Join), RoutineName);

} // namespace
