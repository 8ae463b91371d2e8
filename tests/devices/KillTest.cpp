#include "segcore/report/EventPump.h"
#include "segcore/testing/fixtures/TableRows.h"
#include "tests/devices/Allocation.h"
#include "tests/devices/RunOnDiskTest.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kalvoro::devices;
using namespace segcore::testing;
namespace fs = std::filesystem;

// How far ahead of what is written the file services reserve.
constexpr std::uintmax_t ReserveStep = std::uintmax_t{32} << 20;

struct KillRow {
    std::string what;
    const Routine& routine;
    int percent; // of the input copied when the kill comes
};
void PrintTo(const KillRow& row, std::ostream* os) {
    *os << row.what;
}

// A pump that kills the process at its first call once `mark` is due.
class KillAtMark : public segcore::EventPump {
public:
    explicit KillAtMark(ProgressMark& mark) : mark_(mark) {}
    void Pump() override {
        if (mark_.Due()) {
            ::kill(::getpid(), SIGKILL);
        }
    }

private:
    ProgressMark& mark_;
};

class KillTest : public RunOnDiskTest<KillRow> {};

// A run that no trap ends (SIGKILL, or a power cut, where the disk keeps what it had) leaves
// each file with at most a step reserved past its end, however large the file was to become.
TEST_P(KillTest, LeavesAtMostAStepReservedPastEachFile) {
    const KillRow& row = GetParam();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProgressMark progress(row.percent);
        KillAtMark pump(progress);
        std::int16_t count = 0;
        row.routine.run(path, progress, pump, count);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the run ended before " << row.percent << "% of it was copied";
    for (const auto& entry : fs::directory_iterator(disk.Path())) {
        const Allocation file = AllocationOf(entry.path());
        EXPECT_LE(file.pastEnd, ReserveStep) << entry.path().filename() << " of " << file.length
                                             << " bytes takes " << file.allocated;
        EXPECT_LE(file.allocated, file.roundedUp + ReserveStep + MapBlocks)
            << entry.path().filename();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KillTest,
    ::testing::Values(KillRow{"split in the first chunk", Split, FirstChunk},
                      KillRow{"split half way through 001", Split, HalfWayThrough001},
                      KillRow{"split in 002", Split, HalfWayThrough002},
                      KillRow{"join in the first chunk", Join, FirstChunk},
                      KillRow{"join half way through", Join, HalfWayThrough001},
                      KillRow{"join in 002", Join, HalfWayThrough002}),
    RowNames{});

} // namespace
