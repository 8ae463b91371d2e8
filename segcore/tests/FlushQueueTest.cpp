#include "segcore/durable/FlushQueue.h"

#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TempDir.h"
#include "segcore/testing/seam/FaultSeam.h"
#include "segcore/testing/seam/QueueSkip.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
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
        KALVORO_SKIP_WITHOUT_QUEUE();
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

// The same answers to a wait for a completion. A refused queue still gives back what it took,
// read from its ring without entering the kernel, and then nothing more.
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
        ASSERT_TRUE(queue.Owes());
        EXPECT_EQ(queue.Take(50, &back, &result), 1) << "the flush handed over was forgotten";
        EXPECT_EQ(back, tag);
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(queue.Owes());
        EXPECT_EQ(queue.Take(50, &back, &result), 0) << "a refused queue gives nothing more";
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

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

class DescriptorRule : public FlushQueueTest {
protected:
    void SetUp() override {
        FlushQueueTest::SetUp();
        queue.Open();
        ASSERT_TRUE(queue.IsOpen());
    }
    // Hands over a flush of the file and a wait for its range, and asks for its close.
    void CloseWhileNamed() {
        std::uint64_t tag = 0;
        ASSERT_TRUE(queue.SubmitFlush(fd, false, &tag));
        ASSERT_TRUE(queue.SubmitRangeWait(fd, 0, 4096, &tag));
        EXPECT_FALSE(queue.CloseWhenFree(fd, "segment"));
        EXPECT_TRUE(IsOpen(fd)) << "closed while a request in the queue names it";
        EXPECT_NE(queue.Closing(fd), nullptr);
    }
    // As CloseWhileNamed, and then the queue refused at a wait (EPERM), the requests owed then
    // getting `answer` (with `error`).
    void RefusedWhileNamed(FaultSeam::OwedAnswer answer, int error) {
        FaultSeam::AnswersOwedWhenRefused(answer, error);
        CloseWhileNamed();
        FaultSeam::QueueEnterFails(EPERM, 0, -1);
        std::uint64_t back = 0;
        int result = -1;
        EXPECT_EQ(queue.Take(50, &back, &result), -1);
    }
    // The test closes nothing of its own any more.
    void Closed() {
        EXPECT_FALSE(IsOpen(fd));
        EXPECT_EQ(queue.Closing(fd), nullptr);
        fd = -1;
    }
};

// The kernel looks a descriptor up only when it gets to the request: closed before, the request
// could find another file under its number.
TEST_F(DescriptorRule, StaysOpenUntilNoRequestNamesIt) {
    CloseWhileNamed();
    std::uint64_t back = 0;
    int result = -1;
    ASSERT_EQ(queue.Take(-1, &back, &result), 1);
    queue.CloseFreed();
    EXPECT_TRUE(IsOpen(fd)) << "the wait for its range still names it";
    ASSERT_EQ(queue.Take(-1, &back, &result), 1);
    EXPECT_EQ(result, 0) << "the request found its file open";
    queue.CloseFreed();
    Closed();
    EXPECT_FALSE(closeFailed);
}

// What nobody names is closed at once, and a failed close says which file.
TEST_F(DescriptorRule, ClosesAtOnceWhatNoRequestNames) {
    FaultSeam::FailCall(1, EIO, SystemCall::Close);
    const Failure failed = queue.CloseWhenFree(fd, "segment");
    EXPECT_EQ(Describe(failed), "cannot close 'segment': " + std::string(std::strerror(EIO)));
    Closed();
}

// A queue that is closed runs nothing more: what it named is closed with it.
TEST_F(DescriptorRule, EndingTheQueueClosesWhatItNamed) {
    CloseWhileNamed();
    queue.End();
    Closed();
    EXPECT_EQ(FaultSeam::WithdrawnRequestsRun(), 0);
}

// A refusal keeps what the queue took: each answer is still taken back, and the descriptor stays
// open until none names it; an answer that comes back is what the kernel made of the request.
TEST_F(DescriptorRule, RefusalStillAnswersWhatItTook) {
    RefusedWhileNamed(FaultSeam::OwedAnswer::Failed, ENOSPC);
    ASSERT_TRUE(queue.IsRefused());
    std::uint64_t back = 0;
    int result = -1;
    EXPECT_TRUE(queue.Names(fd));
    for (int answers = 0; answers < 2; ++answers) {
        ASSERT_EQ(queue.Take(50, &back, &result), 1);
        EXPECT_EQ(result, ENOSPC);
        queue.CloseFreed();
    }
    EXPECT_FALSE(queue.Owes());
    Closed();
    EXPECT_FALSE(closeFailed);
}

// Answers that the ring can no longer give are said to be lost, once: at once where the ring says
// so (it overflowed), after MostOwedWaits waits in a row where it never posts them (a look that
// does not wait is no wait). The queue owes nothing any more, and what they named is let go.
TEST_F(DescriptorRule, AnswersLostAfterARefusal) {
    struct Loss : Row {
        FaultSeam::OwedAnswer answer;
        int waitsFindingNone; // before the loss is told
    };
    const Loss losses[] = {
        {{"the ring says so"}, FaultSeam::OwedAnswer::Lost, 0},
        {{"never posted"}, FaultSeam::OwedAnswer::NeverPosted, FlushQueue::MostOwedWaits - 1}};
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.what);
        if (fd < 0) { // closed by the row before
            queue.End();
            FaultSeam::Reset();
            fd = ::open((dir / "file").c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            queue.Open();
        }
        RefusedWhileNamed(loss.answer, 0);
        ASSERT_TRUE(queue.Owes());
        std::uint64_t back = 0;
        int result = -1;
        EXPECT_EQ(queue.Take(0, &back, &result), 0);
        for (int waits = 1; waits <= loss.waitsFindingNone; ++waits) {
            ASSERT_EQ(queue.Take(50, &back, &result), 0) << "given up after " << waits << " waits";
        }
        EXPECT_TRUE(queue.Owes());
        EXPECT_EQ(queue.Take(50, &back, &result), -1) << "the lost answers were not told";
        EXPECT_FALSE(queue.Owes());
        EXPECT_FALSE(queue.Names(fd));
        EXPECT_EQ(queue.Take(50, &back, &result), 0);
        queue.CloseFreed();
        Closed();
    }
}

} // namespace
