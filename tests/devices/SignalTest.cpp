#include "segcore/files/FailureTrap.h"
#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TestFiles.h"
#include "segqt/SignalNotice.h"
#include "segqt/WindowPump.h"
#include "tests/devices/Allocation.h"
#include "tests/devices/RunOnDiskTest.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace {

using namespace kalvoro::devices;
using namespace segcore::testing;
namespace fs = std::filesystem;

// Bytes the files of `folder` have mapped past their ends.
std::uintmax_t Slack(const fs::path& folder) {
    std::uintmax_t slack = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        slack += AllocationOf(entry.path()).pastEnd;
    }
    return slack;
}

// The program's pump, with the events run at every call, that sends the process `signal` at
// the first call once `mark` is due: a session ending the program at that moment of the run.
class SignalAtPump : public segqt::WindowPump {
public:
    SignalAtPump(ProgressMark& mark, int signal, std::function<void()> before)
        : WindowPump(std::chrono::steady_clock::duration::zero()), mark_(mark), signal_(signal),
          before_(std::move(before)) {}
    void Pump() override {
        ++calls_;
        if (mark_.Due()) {
            at_ = calls_;
            before_();
            ::kill(::getpid(), signal_);
        }
        WindowPump::Pump();
    }
    int Calls() const { return calls_; }
    int SignalledAt() const { return at_; }

private:
    ProgressMark& mark_;
    int at_ = 0;
    int signal_;
    std::function<void()> before_;
    int calls_ = 0;
};

struct SignalRow {
    std::string what;
    const Routine& routine;
    int signal;
    int percent; // of the input copied when the signal comes
};
void PrintTo(const SignalRow& row, std::ostream* os) {
    *os << row.what;
}

class SignalTest : public RunOnDiskTest<SignalRow> {};

// A session that ends the program during a run stops it as the close box does: the pump that
// finds the signal raises the stop, the routine's trap returns 4 with every file closed, and
// no file keeps blocks past its end (the reservation ahead of the half-written one, and the
// files waiting for their joint commit, are trimmed).
TEST_P(SignalTest, StopsTheRunWithEveryFileClosedAndTrimmed) {
    const SignalRow& row = GetParam();
    std::uintmax_t slackAtSignal = 0;
    ProgressMark progress(row.percent);
    SignalAtPump pump(progress, row.signal, [&] { slackAtSignal = Slack(disk.Path()); });
    segqt::SignalNotice notice(pump);
    const int descriptors = OpenDescriptorCount();
    std::int16_t count = CountNotSet;

    EXPECT_EQ(row.routine.run(path, progress, pump, count), 4);
    EXPECT_EQ(count, CountNotSet);
    EXPECT_EQ(notice.Signal(), row.signal);
    const std::string name = std::string("SIG") + ::sigabbrev_np(row.signal);
    EXPECT_NE(segcore::LastFailureReason().find(name), std::string::npos)
        << "the failure says why: " << segcore::LastFailureReason();
    ASSERT_GT(pump.SignalledAt(), 0) << "the signal was sent";
    EXPECT_EQ(pump.Calls(), pump.SignalledAt())
        << "the pump that ran the signal's notice raised the stop";
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_GT(slackAtSignal, 0u) << "space was reserved ahead when the signal came";
    for (const auto& entry : fs::directory_iterator(disk.Path())) {
        const Allocation file = AllocationOf(entry.path());
        EXPECT_EQ(file.pastEnd, 0u) << entry.path().filename() << " of " << file.length
                                    << " bytes takes " << file.allocated;
        EXPECT_LE(file.allocated, file.roundedUp + MapBlocks) << entry.path().filename();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SignalTest,
    ::testing::Values(
        SignalRow{"split SIGTERM in the first chunk", Split, SIGTERM, FirstChunk},
        SignalRow{"split SIGHUP half way through 001", Split, SIGHUP, HalfWayThrough001},
        SignalRow{"split SIGINT in 002 with 001 waiting", Split, SIGINT, HalfWayThrough002},
        SignalRow{"join SIGTERM in the first chunk", Join, SIGTERM, FirstChunk},
        SignalRow{"join SIGHUP half way through 001", Join, SIGHUP, HalfWayThrough001},
        SignalRow{"join SIGINT in 002", Join, SIGINT, HalfWayThrough002}),
    RowNames{});

} // namespace
