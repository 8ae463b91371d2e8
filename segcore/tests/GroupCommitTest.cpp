#include "segcore/durable/GroupCommit.h"

#include "segcore/report/EventPump.h"
#include "segcore/testing/fixtures/ActAtPump.h"
#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TempDir.h"
#include "segcore/testing/seam/FaultSeam.h"
#include "segcore/testing/seam/FlushCount.h"
#include "segcore/testing/seam/QueueSkip.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace segcore;
using namespace segcore::testing;

// How the kernel's queue answers while a set of files is committed.
struct QueueAnswer : Row {
    bool granted;
    int error; // entering the queue fails with this, 0 for never
    long after;
    int times;
};

// A group commit over its queue, and the files handed to it.
class CommitFixture : public ::testing::Test {
protected:
    void TearDown() override {
        commit.Abandon();
        queue.End();
        FaultSeam::Reset();
    }
    // A written file whose number was closed, handed over to wait until it is durable; `bytes`
    // is what it counts as, whatever was written.
    void Written(const std::string& name, off_t bytes = 1 << 20) {
        const std::string path = dir / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
        commit.HoldUntilDurable(fd, path, dir.Path().string(), bytes, false);
        fds.push_back(fd);
    }
    bool AnyOpen() const {
        for (const int fd : fds) {
            if (::fcntl(fd, F_GETFD) != -1) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    FirstError failed;
    FlushQueue queue{failed};
    RangesUnderWay ranges;
    RangeWait wait;
    GroupCommit commit{queue, failed, ranges, wait};
    std::vector<int> fds;
};

class GroupCommitTest : public CommitFixture, public ::testing::WithParamInterface<QueueAnswer> {
protected:
    void SetUp() override {
        const QueueAnswer& answer = GetParam();
        if (answer.granted) {
            KALVORO_SKIP_WITHOUT_QUEUE();
        }
        if (!answer.granted) {
            FaultSeam::RefuseFlushQueue();
        }
        if (answer.error != 0) {
            FaultSeam::QueueEnterFails(answer.error, answer.after, answer.times);
        }
    }
};

// Files are flushed once they are a group (32 MiB here), however the queue answers, and the
// last close makes every file and their folder durable: each file's data flushed once, as the
// program was told, the folder after them, and nothing left open.
TEST_P(GroupCommitTest, EveryFileFlushedOnceAndTheFolderAfterThem) {
    for (int i = 0; i < 31; ++i) {
        Written("s." + std::to_string(100 + i));
        commit.CommitDueGroups(nullptr);
    }
    EXPECT_TRUE(FaultSeam::Flushes().empty()) << "flushed before the group was complete";
    for (int i = 31; i < 40; ++i) {
        Written("s." + std::to_string(100 + i));
        commit.CommitDueGroups(nullptr);
    }
    commit.FlushAll(nullptr);
    EXPECT_FALSE(failed) << Describe(failed.First());
    const std::vector<FaultSeam::Flushed> flushes = FaultSeam::Flushes();
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(TimesFlushed(dir / ("s." + std::to_string(100 + i)), false, flushes), 1) << i;
    }
    ASSERT_FALSE(flushes.empty());
    EXPECT_TRUE(flushes.back().whole) << "the folder's entries were flushed before its files";
    EXPECT_GE(TimesFlushed(dir.Path(), true, flushes), 1);
    EXPECT_FALSE(AnyOpen());
    EXPECT_EQ(FaultSeam::WithdrawnRequestsRun(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GroupCommitTest,
    ::testing::Values(QueueAnswer{{"queue granted"}, true, 0, 0, 0},
                      QueueAnswer{{"queue refused at its opening"}, false, 0, 0, 0},
                      QueueAnswer{{"EINTR once"}, true, EINTR, 3, 1},
                      QueueAnswer{{"EBUSY for good after 10 entries"}, true, EBUSY, 10, -1},
                      QueueAnswer{{"EPERM after 20 entries"}, true, EPERM, 20, -1},
                      QueueAnswer{{"EPERM after 33 entries"}, true, EPERM, 33, -1}),
    RowNames());

// Through the kernel's queue, with room for the files a row holds open: the process's limit of
// descriptors raised for the test where half of it (the files held, HeldGranted) would be too
// few, so that the bound of held files plays no part.
class HeldFilesTest : public CommitFixture {
protected:
    static constexpr int MostFiles = 300;

    void SetUp() override {
        KALVORO_SKIP_WITHOUT_QUEUE();
        constexpr rlim_t Needed = 2 * (MostFiles + 32);
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &granted_), 0);
        if (granted_.rlim_cur >= Needed) {
            return;
        }
        if (granted_.rlim_max < Needed) {
            GTEST_SKIP() << "the process may hold only " << granted_.rlim_max << " descriptors";
        }
        rlimit raised = granted_;
        raised.rlim_cur = Needed;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
        raised_ = true;
    }
    void TearDown() override {
        CommitFixture::TearDown();
        if (raised_) {
            EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &granted_), 0);
        }
    }

private:
    rlimit granted_{};
    bool raised_ = false;
};

// Files of `bytes` each, closed one after another: the close of the last (`files`) is the first
// that waits for flushes, for `taken` of them, with a pump after each wait.
struct Budget : Row {
    off_t bytes;
    int files;
    std::size_t taken;
};

class FlushBudgetTest : public HeldFilesTest, public ::testing::WithParamInterface<Budget> {};

// Groups are handed over as they are complete, and the copy goes on while they are flushed: it
// waits for flushes (pumping) only once more than 64 MiB are not flushed yet, or more than 64
// flushes are in the queue, and then only until it is back within both.
TEST_P(FlushBudgetTest, CopyWaitsForFlushesOnlyPastTheBudget) {
    const Budget& budget = GetParam();
    ActAtPump pump(0, [] {}); // counts its calls, acts at none
    for (int n = 1; n <= budget.files; ++n) {
        Written("s." + std::to_string(1000 + n), budget.bytes);
        commit.CommitDueGroups(&pump);
        if (n < budget.files) {
            ASSERT_TRUE(FaultSeam::Flushes().empty()) << "the close of file " << n << " waited";
        }
    }
    EXPECT_EQ(FaultSeam::Flushes().size(), budget.taken);
    EXPECT_EQ(pump.Calls(), static_cast<int>(budget.taken)) << "a pump after each wait";
    commit.FlushAll(nullptr);
    EXPECT_FALSE(failed) << Describe(failed.First());
    EXPECT_EQ(FaultSeam::Flushes().size(), static_cast<std::size_t>(budget.files) + 1);
    EXPECT_FALSE(AnyOpen());
}

// 8 MiB files: groups of 4 (32 MiB); the 8th close leaves 64 MiB in the queue, the 9th 72 MiB
// not flushed, one flush more than the budget. 64 KiB files: groups of 32 files; the 64th close
// leaves 64 flushes in the queue, the 96th 96.
INSTANTIATE_TEST_SUITE_P(
    Budgets, FlushBudgetTest,
    ::testing::Values(Budget{{"past 64 MiB not flushed"}, off_t{8} << 20, 9, 1},
                      Budget{{"past 64 flushes in the queue"}, off_t{64} << 10, 96, 96 - 64}),
    RowNames());

// The kernel posts each answer in the queue's ring, which holds as many as it was set up for
// (QueueEntries): one more would overflow it, and a queue refused then could not read the
// answers it owes (FlushQueueTakePosted). However many files close, the requests under way stay
// within that, and within what the queue keeps room for (MostRequests).
TEST_F(HeldFilesTest, RequestsUnderWayFitTheQueuesRing) {
    for (int n = 1; n <= MostFiles; ++n) {
        Written("s." + std::to_string(1000 + n), off_t{64} << 10);
        commit.CommitDueGroups(nullptr);
    }
    commit.FlushAll(nullptr);
    EXPECT_FALSE(failed) << Describe(failed.First());
    EXPECT_EQ(FaultSeam::Flushes().size(), std::size_t{MostFiles} + 1);
    const std::size_t most = FaultSeam::MostRequestsUnderWay();
    EXPECT_GT(most, 64u) << "more than a group was under way";
    EXPECT_LE(most, FaultSeam::AnswersTheQueueHolds());
    EXPECT_FALSE(AnyOpen());
}

// Plays a signal that interrupts each plain flush of `kind` `times` times before letting it
// through. Each answer is armed at the pump before the call it is for, so that a flush asked
// again with no pump between is seen.
class Interrupting : public EventPump {
public:
    Interrupting(SystemCall kind, long times) : kind_(kind), times_(times) { Arm(); }
    void Pump() override {
        const long calls = FaultSeam::Calls();
        EXPECT_LE(calls, 1) << "a flush asked again with no pump between";
        if (calls > 0) {
            made_ += calls;
            Arm();
        }
    }
    long Made() const { return made_; }

private:
    void Arm() {
        const bool interrupted = made_ % (times_ + 1) < times_;
        FaultSeam::FailCall(interrupted ? 1 : 0, interrupted ? EINTR : 0, kind_);
    }

    SystemCall kind_;
    long times_;
    long made_ = 0;
};

// Flushes made the plain way (the queue refused) that a signal interrupts, each `times` times in
// a row before it is let through.
struct Interrupts : Row {
    SystemCall kind; // Fdatasync: the files'; Fsync: their folder's
    long times;
    int files;
    long calls; // of `kind`
    bool fails; // with the reason of the file, or the folder, whose flush it was
};

class InterruptedFlushTest : public CommitFixture,
                             public ::testing::WithParamInterface<Interrupts> {
protected:
    void SetUp() override { FaultSeam::RefuseFlushQueue(); }
};

// A flush that EINTR answers is asked again after a pump, 8 times in a row at most: the 8th such
// answer is that file's (or folder's) failure. A flush that goes through starts the count again.
TEST_P(InterruptedFlushTest, AskedAgainAfterAPumpEightTimesInARowAtMost) {
    const Interrupts& row = GetParam();
    for (int n = 1; n <= row.files; ++n) {
        Written("s." + std::to_string(100 + n));
    }
    Interrupting pump(row.kind, row.times);
    commit.FlushAll(&pump);
    EXPECT_EQ(pump.Made(), row.calls);
    const bool folder = row.kind == SystemCall::Fsync;
    if (row.fails) {
        const std::string named = folder ? dir.Path().string() : dir / "s.101";
        EXPECT_EQ(Describe(failed.First()),
                  std::string(folder ? "cannot sync folder" : "cannot sync") + " '" + named +
                      "': " + std::strerror(EINTR));
    } else {
        EXPECT_FALSE(failed) << Describe(failed.First());
        const std::vector<FaultSeam::Flushed> flushes = FaultSeam::Flushes();
        for (int n = 1; n <= row.files; ++n) {
            EXPECT_EQ(TimesFlushed(dir / ("s." + std::to_string(100 + n)), false, flushes), 1) << n;
        }
        EXPECT_EQ(TimesFlushed(dir.Path(), true, flushes), 1);
    }
    EXPECT_FALSE(AnyOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedFlushTest,
    ::testing::Values(
        Interrupts{{"a file's flush interrupted 7 times"}, SystemCall::Fdatasync, 7, 1, 8, false},
        Interrupts{{"a file's flush interrupted 8 times"}, SystemCall::Fdatasync, 8, 1, 8, true},
        Interrupts{{"two files interrupted 7 times each"}, SystemCall::Fdatasync, 7, 2, 16, false},
        Interrupts{{"the folder's flush interrupted 7 times"}, SystemCall::Fsync, 7, 1, 8, false},
        Interrupts{{"the folder's flush interrupted 8 times"}, SystemCall::Fsync, 8, 1, 8, true}),
    RowNames());

} // namespace
