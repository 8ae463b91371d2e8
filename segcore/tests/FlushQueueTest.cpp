#include "segcore/FlushQueue.h"

#include "segcore/testing/FaultSeam.h"
#include "segcore/testing/TableRows.h"
#include "segcore/testing/TempDir.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace segcore;
using namespace segcore::testing;

// An answer of the kernel's queue to entering it, `times` in a row (below 0: for good), and
// how many tries fail before a request is handed over or the queue is refused.
struct Answer : Row {
    int error;
    int times;
    int failedTries;
    bool refused;
};

class FlushQueueTest : public ::testing::TestWithParam<Answer> {
protected:
    void SetUp() override {
        if (!FaultSeam::FlushQueueGranted()) {
            GTEST_SKIP() << "this kernel refuses the queue of flushes (io_uring)";
        }
        fd = ::open((dir / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        queue.End();
        FaultSeam::Reset();
        if (fd >= 0) {
            EXPECT_EQ(::close(fd), 0);
        }
    }
    TempDir dir;
    FirstError closeFailed;
    FlushQueue queue{closeFailed};
    int fd = -1;
};

// "Not now" is tried again, up to eight times in a row; anything else refuses the queue at
// once. A refused queue takes nothing more until the operation ends, and a request whose
// handing over failed never runs.
TEST_P(FlushQueueTest, HandingOverAFlush) {
    const Answer& answer = GetParam();
    queue.Open();
    ASSERT_TRUE(queue.IsOpen());
    FaultSeam::QueueEnterFails(answer.error, 0, answer.times);
    std::uint64_t tag = 0;
    int failed = 0;
    while (!queue.SubmitFlush(fd, false, &tag) && !queue.IsRefused()) {
        ASSERT_LT(++failed, 100) << "tried again without a bound";
    }
    EXPECT_EQ(failed + (queue.IsRefused() ? 1 : 0), answer.failedTries);
    EXPECT_EQ(queue.IsRefused(), answer.refused);
    if (!answer.refused) {
        std::uint64_t back = 0;
        int result = -1;
        EXPECT_EQ(queue.Take(-1, &back, &result), 1);
        EXPECT_EQ(back, tag);
        EXPECT_EQ(result, 0);
    } else {
        EXPECT_FALSE(queue.IsOpen());
        EXPECT_FALSE(queue.SubmitFlush(fd, false, &tag));
    }
    EXPECT_EQ(FaultSeam::WithdrawnRequestsRun(), 0);
    queue.End();
    queue.Open();
    EXPECT_TRUE(queue.IsOpen()) << "the next operation asks the kernel afresh";
}

// The same answers to a wait for a completion.
TEST_P(FlushQueueTest, WaitingForACompletion) {
    const Answer& answer = GetParam();
    queue.Open();
    std::uint64_t tag = 0;
    ASSERT_TRUE(queue.SubmitFlush(fd, false, &tag));
    FaultSeam::QueueEnterFails(answer.error, 0, answer.times);
    std::uint64_t back = 0;
    int result = -1;
    int failed = 0;
    int taken = 0;
    while ((taken = queue.Take(50, &back, &result)) != 1 && !queue.IsRefused()) {
        EXPECT_EQ(taken, -1);
        ASSERT_LT(++failed, 100) << "tried again without a bound";
    }
    EXPECT_EQ(failed + (queue.IsRefused() ? 1 : 0), answer.failedTries);
    EXPECT_EQ(queue.IsRefused(), answer.refused);
    if (!answer.refused) {
        EXPECT_EQ(back, tag);
        EXPECT_EQ(result, 0);
    } else {
        EXPECT_EQ(queue.Take(50, &back, &result), 0) << "a refused queue gives nothing back";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FlushQueueTest,
                         ::testing::Values(Answer{{"EINTR once"}, EINTR, 1, 1, false},
                                           Answer{{"EAGAIN once"}, EAGAIN, 1, 1, false},
                                           Answer{{"EBUSY once"}, EBUSY, 1, 1, false},
                                           Answer{{"EINTR seven times"}, EINTR, 7, 7, false},
                                           Answer{{"EINTR for good"}, EINTR, -1, 8, true},
                                           Answer{{"EAGAIN for good"}, EAGAIN, -1, 8, true},
                                           Answer{{"EBUSY for good"}, EBUSY, -1, 8, true},
                                           Answer{{"EPERM"}, EPERM, -1, 1, true},
                                           Answer{{"ENOSYS"}, ENOSYS, -1, 1, true},
                                           Answer{{"EOPNOTSUPP"}, EOPNOTSUPP, -1, 1, true},
                                           Answer{{"EINVAL"}, EINVAL, -1, 1, true},
                                           Answer{{"EIO"}, EIO, 1, 1, true}),
                         RowNames());

} // namespace
