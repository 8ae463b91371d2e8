#include "partcut/Module1.h"
#include "partjoin/Module1.h"
#include "segcore/durable/FlushQueue.h"
#include "segcore/files/FailureTrap.h"
#include "segcore/report/EventPump.h"
#include "segcore/report/RuntimeFailure.h"
#include "segcore/testing/disks/FailingDisk.h"
#include "segcore/testing/fixtures/ActAtPump.h"
#include "segcore/testing/fixtures/CleanRunPumps.h"
#include "segcore/testing/fixtures/NullPump.h"
#include "segcore/testing/fixtures/NullSink.h"
#include "segcore/testing/fixtures/RoutineTest.h"
#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TestFiles.h"
#include "segcore/testing/seam/FailingEveryCall.h"
#include "segcore/testing/seam/FaultSeam.h"
#include "segcore/testing/seam/FlushCount.h"
#include "segcore/testing/seam/QueueSkip.h"
#include "tests/Routines.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace segcore::testing;
namespace fs = std::filesystem;

using kalvoro::Routine;

const Routine Split = kalvoro::SplitInto(1 << 20);
const Routine Join = kalvoro::JoinOf(1 << 20);

std::string RoutineName(const ::testing::TestParamInfo<Routine>& info) {
    return info.param.name;
}

// A folder of its own for each run of a routine, kept for the checks after it.
struct FreshInput {
    std::optional<TempDir> folder;
    std::map<std::string, std::string> input; // what it held before the run

    std::string Prepare(const Routine& routine, std::size_t length) {
        folder.emplace();
        const std::string path = routine.prepare(folder->Path(), length);
        input = Snapshot(folder->Path());
        return path;
    }
};

class DurabilityTest : public RoutineTest, public ::testing::WithParamInterface<Routine> {
protected:
    // Fails each call of `every` that a run on `length` bytes makes, in turn: each run ends in
    // a durable 0 (see ExpectDurableZero, below).
    void EachCallEndsInADurableZero(const EveryCall& every, std::size_t length);
    // The entries of the kernel's queue that a run on `length` bytes makes when none fails; 0
    // where it does not end in 0.
    long EntriesOfACleanRun(std::size_t length);
};

// Each file in `folder` that a run wrote holds what it must and had its data flushed exactly
// once (`once`; else at least once: a file flushed while it is written is flushed again at its
// close), and the folder was flushed, as the seam saw the flushes: none left out, none repeated
// that the queue had confirmed.
void ExpectEachFlushedOnce(const fs::path& folder, const std::map<std::string, Bytes>& written,
                           const std::vector<segcore::FaultSeam::Flushed>& flushes,
                           bool once = true) {
    for (const auto& [name, bytes] : written) {
        if (once) {
            EXPECT_EQ(TimesFlushed(folder / name, false, flushes), 1) << name;
        } else {
            EXPECT_GE(TimesFlushed(folder / name, false, flushes), 1) << name;
        }
        EXPECT_EQ(ReadFile(folder / name), bytes) << name;
    }
    EXPECT_GE(TimesFlushed(folder, true, flushes), 1) << "the folder";
}

// What the seam saw of a run's flushes, taken before it is reset.
struct FlushesSeen {
    std::vector<segcore::FaultSeam::Flushed> flushes = segcore::FaultSeam::Flushes();
    long ranAnyway = segcore::FaultSeam::WithdrawnRequestsRun();
};

// A run that ends in 0 vouches for all it wrote, left nothing open and its input as it was.
void ExpectDurableZero(segcore::ResultCode code, const fs::path& folder,
                       const std::map<std::string, std::string>& input, const Routine& routine,
                       std::size_t length, int descriptors, const FlushesSeen& seen,
                       bool once = true) {
    EXPECT_EQ(code, 0) << segcore::LastFailureReason();
    EXPECT_EQ(seen.ranAnyway, 0) << "a request whose handing over failed ran all the same";
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    ExpectEachFlushedOnce(folder, routine.written(length), seen.flushes, once);
    const auto after = Snapshot(folder);
    for (const auto& [name, content] : input) {
        EXPECT_EQ(after.at(name), content) << name;
    }
}
void ExpectDurableZero(segcore::ResultCode code, const fs::path& folder,
                       const std::map<std::string, std::string>& input, const Routine& routine,
                       std::size_t length, int descriptors) {
    const FlushesSeen seen;
    segcore::FaultSeam::Reset();
    ExpectDurableZero(code, folder, input, routine, length, descriptors, seen);
}

void DurabilityTest::EachCallEndsInADurableZero(const EveryCall& every, std::size_t length) {
    FreshInput fresh;
    segcore::ResultCode code = 0;
    FlushesSeen seen;
    ForEveryCall(
        every,
        [&] {
            const std::string path = fresh.Prepare(GetParam(), length);
            std::int16_t segments = 0;
            ASSERT_EQ(GetParam().run(path, progress, pump, segments), 0);
        },
        [&](long) {
            const std::string path = fresh.Prepare(GetParam(), length);
            std::int16_t segments = 0;
            code = GetParam().run(path, progress, pump, segments);
            seen = FlushesSeen();
        },
        [&](const FailedCall&) {
            ExpectDurableZero(code, fresh.folder->Path(), fresh.input, GetParam(), length,
                              descriptors, seen);
        });
}

long DurabilityTest::EntriesOfACleanRun(std::size_t length) {
    TempDir folder;
    const std::string path = GetParam().prepare(folder.Path(), length);
    std::int16_t segments = 0;
    const segcore::ResultCode code = GetParam().run(path, progress, pump, segments);
    const long entries = segcore::FaultSeam::QueueEntries();
    segcore::FaultSeam::Reset();
    EXPECT_EQ(code, 0) << segcore::LastFailureReason();
    return code == 0 ? entries : 0;
}

// Entering the kernel's queue (handing it a request, or waiting for one back) may fail for the
// moment, and is tried again a bounded number of times; or for good, with any errno, and then
// the queue is refused: each flush it had not confirmed is made the plain way. At the first entry
// or after any number of good ones, the run ends in a durable 0, and no request whose handing
// over failed runs later.
TEST_P(DurabilityTest, QueueEntryFailingEndsInADurableZero) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    struct Answer : Row {
        int error;
        int times; // in a row; below 0: for good
    };
    const Answer answers[] = {{"EINTR once", EINTR, 1},
                              {"EINTR for good", EINTR, -1},
                              {"EAGAIN once", EAGAIN, 1},
                              {"EAGAIN for good", EAGAIN, -1},
                              {"EBUSY once", EBUSY, 1},
                              {"EBUSY for good", EBUSY, -1},
                              {"EPERM, a sandbox", EPERM, -1},
                              {"EINVAL", EINVAL, -1},
                              {"EIO", EIO, -1}};
    constexpr std::size_t Length = 3u << 20;
    const long entries = EntriesOfACleanRun(Length);
    ASSERT_GE(entries, 2) << "the run hands flushes to the queue and takes them back";
    for (const Answer& answer : answers) {
        for (long after = 0; after < entries; ++after) {
            SCOPED_TRACE(std::string(answer.what) + " after " + std::to_string(after) + " entries");
            TempDir folder;
            const std::string path = GetParam().prepare(folder.Path(), Length);
            const auto input = Snapshot(folder.Path());
            segcore::FaultSeam::QueueEnterFails(answer.error, after, answer.times);
            std::int16_t segments = 0;
            const auto code = GetParam().run(path, progress, pump, segments);
            ExpectDurableZero(code, folder.Path(), input, GetParam(), Length, descriptors);
        }
    }
    EXPECT_EQ(count, CountNotSet);
}

// Files of 24 MiB and more: flushed while they are written, too (at 22 MiB, the ranges being
// 8 MiB by then).
class OwedAnswerTest : public DurabilityTest {};

// A pump that fails the run once it ran far more often than any run of OwedAnswerTest pumps,
// its waits included: a wait without a bound fails its row instead of hanging the test.
struct PumpWithABound : segcore::EventPump {
    long left = 100L * segcore::FlushQueue::MostOwedWaits;
    void Pump() override {
        if (--left < 0) {
            throw segcore::RuntimeFailure("the run waited without a bound");
        }
    }
};

// Requests handed to the kernel's queue and not given back yet when entering it is refused for
// good (EPERM, a sandbox) are still answered, and each answer is its file's. Refused after each
// number of good entries in turn, so that a file's flush, a folder's, a flush while a file is
// written and a wait for a range are each owed at some refusal: an error the device met gives 4
// with that error, never 0; answers the ring can no longer give, or never posts, 4 "could not be
// confirmed"; good ones, a durable 0 with nothing flushed twice.
TEST_P(OwedAnswerTest, AnswerOwedAtARefusalIsItsFiles) {
    using segcore::FaultSeam;
    KALVORO_SKIP_WITHOUT_QUEUE();
    struct Answer : Row {
        FaultSeam::OwedAnswer answer;
        const char* said; // by a 4; nullptr for a 0
    };
    const Answer answers[] = {
        {"the device's error", FaultSeam::OwedAnswer::Failed, std::strerror(ENOSPC)},
        {"lost", FaultSeam::OwedAnswer::Lost, "its flush could not be confirmed"},
        {"never posted", FaultSeam::OwedAnswer::NeverPosted, "its flush could not be confirmed"},
        {"good", FaultSeam::OwedAnswer::AsMade, nullptr}};
    constexpr std::size_t Length = 28u << 20;
    const long entries = EntriesOfACleanRun(Length);
    ASSERT_GE(entries, 2) << "the run hands flushes to the queue and takes them back";
    for (const Answer& answer : answers) {
        std::set<FaultSeam::Request> owedSeen;
        for (long after = 0; after < entries; ++after) {
            SCOPED_TRACE(std::string(answer.what) + ", refused after " + std::to_string(after) +
                         " entries");
            FreshInput fresh;
            const std::string path = fresh.Prepare(GetParam(), Length);
            FaultSeam::QueueEnterFails(EPERM, after, -1);
            FaultSeam::AnswersOwedWhenRefused(answer.answer, ENOSPC);
            std::int16_t segments = 0;
            PumpWithABound bounded;
            const auto code = GetParam().run(path, progress, bounded, segments);
            const std::vector<FaultSeam::Request> owed = FaultSeam::OwedWhenRefused();
            owedSeen.insert(owed.begin(), owed.end());
            if (owed.empty() || answer.said == nullptr) {
                const FlushesSeen seen;
                FaultSeam::Reset();
                ExpectDurableZero(code, fresh.folder->Path(), fresh.input, GetParam(), Length,
                                  descriptors, seen, false);
                continue;
            }
            FaultSeam::Reset();
            EXPECT_EQ(code, 4);
            ExpectReasonWithin(fresh.folder->Path(), answer.said);
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            const auto left = Snapshot(fresh.folder->Path());
            for (const auto& [name, content] : fresh.input) {
                EXPECT_EQ(left.at(name), content) << name;
            }
        }
        SCOPED_TRACE(answer.what);
        for (const auto kind :
             {FaultSeam::Request::FileFlush, FaultSeam::Request::FolderFlush,
              FaultSeam::Request::FlushWhileWriting, FaultSeam::Request::RangeWait}) {
            EXPECT_EQ(owedSeen.count(kind), 1u)
                << "no refusal found owed a request of kind " << static_cast<int>(kind);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, OwedAnswerTest,
                         ::testing::Values(kalvoro::SplitInto(24 << 20), Join), RoutineName);

// An open that finds no descriptor left, whichever open of the run it is, makes the files that
// wait for their flushes durable and closes them, and is tried again: a durable 0.
TEST_P(DurabilityTest, NoDescriptorLeftAtAnOpenEndsInADurableZero) {
    using segcore::SystemCall;
    constexpr std::size_t Length = 3u << 20;
    for (const int error : {EMFILE, ENFILE}) {
        EachCallEndsInADurableZero({.kind = SystemCall::Open, .error = error, .least = 2}, Length);
    }
}

// A run started at a pump of another that fails before it opens a file (its input is longer
// than 2 GiB) closes every file in its trap, the other's too. At whichever pump of the other: it
// then ends in 4, told it was interrupted by a run on that input (or, in its last close, that a
// flush it dropped is unconfirmed), or, where all it wrote was durable by then, in a durable 0;
// never in a 0 that vouches for a file or folder closed before its flush was back. One that
// ends in 1 (its input missing) touches nothing: the other ends in a durable 0.
TEST_P(DurabilityTest, RunWhoseFilesAnotherRunClosedNeverVouchesForThem) {
    struct Nested : Row {
        std::function<segcore::ResultCode(const std::string&)> run;
        const char* input; // in a folder of its own
        segcore::ResultCode code;
        const char* named = ""; // the file the interrupted run is told the other was on
    };
    const auto split = [](const std::string& path) {
        NullSink sink;
        NullPump none;
        std::int16_t segments = 0;
        return partcut::SplitIntoSegments(path, 1 << 20, sink, none, segments);
    };
    const auto join = [](const std::string& path) {
        NullSink sink;
        NullPump none;
        std::int16_t segments = 0;
        return partjoin::JoinSegments(path, sink, none, segments);
    };
    const Nested rows[] = {{"split of a source over 2 GiB", split, "big", 4, "big"},
                           {"join of a set over 2 GiB", join, "big.001", 4, "big.src"},
                           {"split of a missing source", split, "none", 1},
                           {"join of a missing segment", join, "none.001", 1}};
    TempDir inputs;
    for (const char* name : {"big", "big.001", "big.002"}) {
        const std::string path = inputs.Path() / name;
        WriteFile(path, {});
        const std::int64_t length = name == std::string("big") ? std::int64_t{1} << 31 : 3 << 29;
        ASSERT_EQ(::truncate(path.c_str(), length), 0);
    }
    const bool splits = GetParam().name == std::string("split");
    const std::string interrupted = splits ? "the split was interrupted by another split of '"
                                           : "the merge was interrupted by another merge into '";
    constexpr std::size_t Length = 3u << 19; // two segments: a close in between, and the last
    int pumps = 0;
    {
        FreshInput fresh;
        pumps =
            CountPumps([&](segcore::ProgressSink& sink, segcore::EventPump& counting) {
                std::int16_t segments = 0;
                ASSERT_EQ(
                    GetParam().run(fresh.Prepare(GetParam(), Length), sink, counting, segments), 0);
            }).all;
    }
    ASSERT_GT(pumps, 0);
    for (const Nested& row : rows) {
        const std::string input = inputs.Path() / row.input;
        for (int at = 1; at <= pumps; ++at) {
            SCOPED_TRACE(std::string(row.what) + ", at pump " + std::to_string(at) + " of " +
                         std::to_string(pumps));
            FreshInput fresh;
            const std::string path = fresh.Prepare(GetParam(), Length);
            ActAtPump pump(at, [&] { EXPECT_EQ(row.run(input), row.code); });
            std::int16_t segments = 0;
            const auto code = GetParam().run(path, progress, pump, segments);
            if (code == 0) {
                ExpectDurableZero(code, fresh.folder->Path(), fresh.input, GetParam(), Length,
                                  descriptors);
                continue;
            }
            segcore::FaultSeam::Reset();
            EXPECT_EQ(code, 4);
            EXPECT_NE(row.code, 1) << "a run that ended in 1 interrupted it";
            const std::string& reason = segcore::LastFailureReason();
            const bool unconfirmed = reason.starts_with("cannot sync") &&
                                     reason.ends_with("': its flush could not be confirmed");
            if (!unconfirmed) {
                EXPECT_EQ(reason, interrupted + (inputs.Path() / row.named).string() + "'");
            }
            EXPECT_FALSE(AnyFileNumberOpen());
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
        }
    }
}

// A passing answer fails no run: a close that answers EINTR has let its descriptor go (the
// source's too, once every byte written is durable), a flush that answers EINTR is asked
// again, and a writeback hint that answers EINTR or EAGAIN is tried once more. Each such call
// of the run in turn: a durable 0.
TEST_P(DurabilityTest, PassingAnswerEndsInADurableZero) {
    using segcore::SystemCall;
    struct Passing : Row {
        SystemCall call;
        int error;
        bool queued = true; // false: the flushes made one by one, without the kernel's queue
    };
    const Passing answers[] = {
        {"close, EINTR", SystemCall::Close, EINTR},
        {"close, EINTR, flushes one by one", SystemCall::Close, EINTR, false},
        {"fdatasync, EINTR", SystemCall::Fdatasync, EINTR, false},
        {"fsync, EINTR", SystemCall::Fsync, EINTR, false},
        {"writeback hint, EINTR", SystemCall::WriteBack, EINTR},
        {"writeback hint, EAGAIN", SystemCall::WriteBack, EAGAIN}};
    constexpr std::size_t Length = 3u << 20;
    for (const Passing& answer : answers) {
        SCOPED_TRACE(answer.what);
        const auto also = [&] {
            if (!answer.queued) {
                segcore::FaultSeam::RefuseFlushQueue();
            }
        };
        EachCallEndsInADurableZero({.kind = answer.call, .error = answer.error, .also = also},
                                   Length);
    }
}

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
    const std::string& said = segcore::LastFailureReason();
    EXPECT_NE(said.find(disk.Path().string()), std::string::npos) << said;
}

// Each step towards the device that fails ends the routine with 4, everything closed and the
// input as it was. A wait for writeback reports the device's own failure, whatever errno it
// comes as (the block layer gives EOPNOTSUPP or EINVAL for some), waited for through the
// kernel's queue or made: each wait of the run is failed in turn.
TEST_P(DurabilityTest, FailingFlushGivesFour) {
    using segcore::SystemCall;
    struct Step {
        SystemCall call;
        int error;
        bool queued = true; // false: the flushes made one by one, without the kernel's queue
    };
    const Step steps[] = {
        {SystemCall::Fdatasync, EIO, false},    {SystemCall::Fsync, EIO, false},
        {SystemCall::WriteBack, EIO},           {SystemCall::WaitForWriteBack, EIO},
        {SystemCall::WaitForWriteBack, ENOSPC}, {SystemCall::WaitForWriteBack, EOPNOTSUPP},
        {SystemCall::WaitForWriteBack, EINVAL}, {SystemCall::WaitForWriteBack, EIO, false},
        {SystemCall::FlushDone, EIO},           {SystemCall::FlushDone, ENOSPC},
        {SystemCall::FlushDone, EOPNOTSUPP}};
    const bool queue = segcore::FaultSeam::FlushQueueGranted();
    for (const Step& step : steps) {
        if (step.queued && !queue && step.call == SystemCall::FlushDone) {
            continue; // this kernel refuses the queue of flushes: those calls are never made
        }
        const auto also = [&] {
            if (!step.queued) {
                segcore::FaultSeam::RefuseFlushQueue();
            }
        };
        FreshInput fresh;
        ForEveryCall(
            {.kind = step.call,
             .error = step.error,
             .counted = "the run waits for writeback and flushes",
             .also = also},
            [&] {
                const std::string path = fresh.Prepare(GetParam(), 3u << 20);
                std::int16_t segments = 0;
                ASSERT_EQ(GetParam().run(path, progress, pump, segments), 0);
            },
            [&](long) {
                const std::string path = fresh.Prepare(GetParam(), 3u << 20);
                EXPECT_EQ(GetParam().run(path, progress, pump, count), 4);
            },
            [&](const FailedCall& call) {
                EXPECT_TRUE(call.mustFail);
                ExpectReasonWithin(fresh.folder->Path(), step.error);
                EXPECT_EQ(OpenDescriptorCount(), descriptors);
                const auto after = Snapshot(fresh.folder->Path());
                for (const auto& [name, content] : fresh.input) {
                    EXPECT_EQ(after.at(name), content) << name;
                }
            });
    }
    EXPECT_EQ(count, CountNotSet);
}

// Segments are flushed in groups while the next ones are copied. A group's flush that fails,
// whichever it is and whenever it is met, ends the split with 4, every file closed and the
// reason naming the file; with the kernel's queue and with the flushes made one by one.
class GroupFlushTest : public RoutineTest {};

TEST_F(GroupFlushTest, FailingGroupFlushGivesFour) {
    using segcore::SystemCall;
    struct Way : Row {
        bool queued;
        SystemCall flush; // counted as each file's flush is handed over or made
        SystemCall failing;
    };
    const Way ways[] = {{"through the queue", true, SystemCall::FlushSubmit, SystemCall::FlushDone},
                        {"one by one", false, SystemCall::Fdatasync, SystemCall::Fdatasync}};
    // Nine segments of 4 MiB: the first eight are a group, flushed while the last is copied.
    constexpr std::size_t Segment = 4u << 20;
    const Bytes source = Pattern(9 * Segment);
    WriteFile(dir / "src.bin", source);
    const auto split = [&](segcore::EventPump& with) {
        return partcut::SplitIntoSegments(dir / "src.bin", static_cast<std::int32_t>(Segment),
                                          progress, with, count);
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        if (way.queued && !segcore::FaultSeam::FlushQueueGranted()) {
            continue; // this kernel refuses the queue: its calls are never made
        }
        const auto also = [&] {
            if (!way.queued) {
                segcore::FaultSeam::RefuseFlushQueue();
            }
        };
        // A clean run: the group is handed over before the last segment is written.
        for (const auto& name : ListFolder(dir.Path())) {
            if (name != "src.bin") {
                fs::remove(dir.Path() / name);
            }
        }
        segcore::FaultSeam::CountCalls(way.flush);
        also();
        long beforeTheLastSegment = 0;
        struct Watching : segcore::EventPump {
            std::function<void()> look;
            void Pump() override { look(); }
        } watching;
        watching.look = [&] {
            if (!fs::exists(dir.Path() / "src.009")) {
                beforeTheLastSegment = segcore::FaultSeam::Calls();
            }
        };
        ASSERT_EQ(split(watching), 0);
        segcore::FaultSeam::Reset();
        EXPECT_GE(beforeTheLastSegment, 8) << "the first eight flushed while the copy goes on";

        ForEveryCall(
            {.kind = way.failing, .also = also}, [&] { ASSERT_EQ(split(pump), 0); },
            [&](long) {
                count = CountNotSet;
                EXPECT_EQ(split(pump), 4);
            },
            [&](const FailedCall& call) {
                EXPECT_EQ(count, CountNotSet);
                EXPECT_EQ(OpenDescriptorCount(), descriptors);
                EXPECT_EQ(ReadFile(dir / "src.bin"), source);
                if (way.queued) {
                    ExpectReasonWithin(dir.Path(), EIO); // a segment's flush or the folder's
                } else {
                    // One by one, oldest first: the data flush numbered k is of segment k.
                    ExpectReason(
                        {dir / ("src" + SegmentSuffix(static_cast<int>(call.number))), EIO});
                }
            });
    }
}

// Where a folder's flush is one of the whole device (exFAT through FUSE), one per group would
// cost as much as a segment's: the folder is flushed once, by the last close, after every
// segment's flush; through the queue and one by one.
TEST_F(GroupFlushTest, TheFolderIsFlushedOnceAfterEverySegment) {
    struct Way : Row {
        bool queued;
    };
    const Way ways[] = {{"through the queue", true}, {"one by one", false}};
    // 33 segments of 64 KiB: the first 32 are a group, flushed while the last is copied.
    constexpr std::size_t Segment = 64u << 10;
    WriteFile(dir / "src.bin", Pattern(33 * Segment));
    struct stat folder {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &folder), 0);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        if (way.queued && !segcore::FaultSeam::FlushQueueGranted()) {
            continue; // this kernel refuses the queue: its calls are never made
        }
        segcore::FaultSeam::Reset();
        if (!way.queued) {
            segcore::FaultSeam::RefuseFlushQueue();
        }
        ASSERT_EQ(partcut::SplitIntoSegments(dir / "src.bin", static_cast<std::int32_t>(Segment),
                                             progress, pump, count),
                  0);
        const FlushesSeen seen;
        segcore::FaultSeam::Reset();
        ASSERT_EQ(seen.flushes.size(), 34u);
        for (std::size_t i = 0; i < seen.flushes.size(); ++i) {
            const bool isFolder =
                seen.flushes[i].device == folder.st_dev && seen.flushes[i].inode == folder.st_ino;
            EXPECT_EQ(isFolder, i + 1 == seen.flushes.size()) << "flush " << i + 1;
        }
    }
}

// While the copy goes on, a range may be waited for in the kernel's queue as its file's flush is
// under way there, and the flush may come back first. The file is then closed only once the wait
// is back, and a failure that wait reports still ends the split with 4, whichever wait it is.
TEST_F(GroupFlushTest, RangeWaitBackAfterItsFilesFlushStillCounts) {
    using segcore::SystemCall;
    KALVORO_SKIP_WITHOUT_QUEUE();
    // 33 segments of 64 KiB: the first 32 are a group, handed over at the 32nd close; the 33rd
    // close waits for the range of the 31st, whose flush is under way.
    constexpr std::size_t Segment = 64u << 10;
    const Bytes source = Pattern(33 * Segment);
    WriteFile(dir / "src.bin", source);
    const auto split = [&] {
        return partcut::SplitIntoSegments(dir / "src.bin", static_cast<std::int32_t>(Segment),
                                          progress, pump, count);
    };
    ForEveryCall(
        {.kind = SystemCall::WaitForWriteBack,
         .counted = "ranges waited for",
         .also = segcore::FaultSeam::RangeWaitsComeBackLast},
        [&] {
            ASSERT_EQ(split(), 0);
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
        },
        [&](long) {
            count = CountNotSet;
            EXPECT_EQ(split(), 4);
        },
        [&](const FailedCall&) {
            EXPECT_EQ(count, CountNotSet);
            ExpectReasonWithin(dir.Path(), EIO);
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            EXPECT_EQ(ReadFile(dir / "src.bin"), source);
        });
}

INSTANTIATE_TEST_SUITE_P(Routines, DurabilityTest, ::testing::Values(Split, Join), RoutineName);

// A child process that runs `routine` with only `limit` descriptors granted; what it returned,
// or -1 when it did not end by itself. The child is waited for by its PID.
int RunWithFileLimit(rlim_t limit, const std::function<int()>& routine) {
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit granted{};
        ::getrlimit(RLIMIT_NOFILE, &granted);
        granted.rlim_cur = limit;
        if (::setrlimit(RLIMIT_NOFILE, &granted) != 0) {
            ::_exit(100);
        }
        ::_exit(routine());
    }
    if (child < 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Files wait open for their flushes, but never more than the process is granted: 999 segments
// are split, and joined again, with 32 descriptors, every segment whole.
class FileLimitTest : public RoutineTest {};

TEST_F(FileLimitTest, NineHundredNinetyNineSegmentsWithThirtyTwoDescriptors) {
    constexpr std::size_t Segment = 1024;
    const Bytes source = Pattern(999 * Segment - 7);
    WriteFile(dir / "src.bin", source);
    const int split = RunWithFileLimit(32, [&] {
        std::int16_t segments = 0;
        const auto code = partcut::SplitIntoSegments(
            dir / "src.bin", static_cast<std::int32_t>(Segment), progress, pump, segments);
        return code == 0 && segments == 999 ? 0 : 10 + code;
    });
    ASSERT_EQ(split, 0);
    const std::vector<Bytes> parts = Cut(source, Segment);
    ASSERT_EQ(parts.size(), 999u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name = "src" + SegmentSuffix(static_cast<int>(i + 1));
        ASSERT_EQ(ReadFile(dir / name), parts[i]) << name;
    }
    fs::remove(dir / "src.bin");
    const int join = RunWithFileLimit(32, [&] {
        std::int16_t segments = 0;
        const auto code = partjoin::JoinSegments(dir / "src.001", progress, pump, segments);
        return code == 0 && segments == 999 ? 0 : 10 + code;
    });
    ASSERT_EQ(join, 0);
    EXPECT_EQ(ReadFile(dir / "src.src"), source);
}

} // namespace
