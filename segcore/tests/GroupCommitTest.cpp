#include "segcore/durable/GroupCommit.h"

#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TempDir.h"
#include "segcore/testing/seam/FaultSeam.h"
#include "segcore/testing/seam/FlushCount.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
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

class GroupCommitTest : public ::testing::TestWithParam<QueueAnswer> {
protected:
    void SetUp() override {
        const QueueAnswer& answer = GetParam();
        if (answer.granted && !FaultSeam::FlushQueueGranted()) {
            GTEST_SKIP() << "this kernel refuses the queue of flushes (io_uring)";
        }
        if (!answer.granted) {
            FaultSeam::RefuseFlushQueue();
        }
        if (answer.error != 0) {
            FaultSeam::QueueEnterFails(answer.error, answer.after, answer.times);
        }
    }
    void TearDown() override {
        commit.Abandon();
        queue.End();
        FaultSeam::Reset();
    }
    // A written file whose number was closed, handed over to wait until it is durable.
    void Written(const std::string& name) {
        const std::string path = dir / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
        commit.HoldUntilDurable(fd, path, dir.Path().string(), 1 << 20, false);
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

} // namespace
