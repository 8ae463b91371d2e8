#include "segcore/files/FileServices.h"

#include "segcore/report/EventPump.h"
#include "segcore/report/RuntimeFailure.h"
#include "segcore/sys/SystemCalls.h"
#include "segcore/testing/fixtures/ActAtPump.h"
#include "segcore/testing/fixtures/RoutineTest.h"
#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TestFiles.h"
#include "segcore/testing/seam/FailingEveryCall.h"
#include "segcore/testing/seam/FaultSeam.h"
#include "segcore/testing/seam/FlushCount.h"
#include "segcore/testing/seam/QueueSkip.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace segcore;
using namespace segcore::testing;
namespace fs = std::filesystem;

// The routines' fixture, with a file to work on; a test may leave files open for the
// tear-down to close.
class FileServicesTest : public RoutineTest {
protected:
    void SetUp() override {
        RoutineTest::SetUp();
        WriteFile(dir / "file", Pattern(10));
    }
    void TearDown() override {
        CloseAllFiles();
        RoutineTest::TearDown();
    }
    // As a split does: the source open as file 1 while `segments` of 100 bytes are written and
    // closed as file 2, one after another.
    void WriteSegments(int segments, std::size_t length = 100) {
        const std::vector<std::byte> bytes(length);
        OpenForReading(FirstFile, dir / "file");
        for (int n = 1; n <= segments; ++n) {
            OpenForWriting(SecondFile, dir / ("out" + SegmentSuffix(n)));
            WriteExact(SecondFile, bytes);
            CloseFile(SecondFile);
        }
    }
};

TEST_F(FileServicesTest, OnlyRegularFilesExist) {
    fs::create_directory(dir.Path() / "folder");
    fs::create_symlink(dir.Path() / "file", dir.Path() / "link");
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    const std::pair<std::string, bool> cases[] = {
        {dir / "file", true},     {dir / "link", true},        {dir / "folder", false},
        {dir / "missing", false}, {dir / "file/below", false}, {dir / "dangling", false},
        {dir / "fifo", false},    {"/dev/null", false},        {"", false},
    };
    for (const auto& [path, exists] : cases) {
        EXPECT_EQ(FileExists(path), exists) << path;
    }
}

TEST_F(FileServicesTest, MalformedPathIsAFailure) {
    fs::create_symlink(dir.Path() / "loop", dir.Path() / "loop");
    const std::string cases[] = {dir / "loop", dir / std::string(300, 'n'),
                                 dir / std::string("fi\0le", 5)};
    for (const auto& path : cases) {
        EXPECT_THROW(FileExists(path), RuntimeFailure) << path;
    }
}

TEST_F(FileServicesTest, LengthMustFitThirtyTwoBits) {
    const std::string big = dir / "big";
    WriteFile(big, {});
    ASSERT_EQ(::truncate(big.c_str(), 2147483647), 0);
    EXPECT_EQ(FileLength(big), 2147483647);
    ASSERT_EQ(::truncate(big.c_str(), 2147483648), 0);
    EXPECT_THROW(FileLength(big), RuntimeFailure);
    EXPECT_EQ(FileLength(dir / "file"), 10);
}

TEST_F(FileServicesTest, FileNumbersBelongToTheProgram) {
    OpenForReading(FirstFile, dir / "file");
    EXPECT_THROW(OpenForWriting(FirstFile, dir / "other"), RuntimeFailure);
    EXPECT_FALSE(fs::exists(dir.Path() / "other")) << "a refused number must not create";
    EXPECT_THROW(OpenForReading(3, dir / "file"), RuntimeFailure);
    EXPECT_THROW(CloseFile(SecondFile), RuntimeFailure);

    OpenForWriting(SecondFile, dir / "other");
    EXPECT_EQ(FaultSeam::OpenFiles(), 2);
    CloseAllFiles();
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(FileServicesTest, WritesAndReadsExactBytesAcrossManyBlocks) {
    const Bytes content = Pattern(3 * 1024 * 1024 + 17);
    OpenForWriting(FirstFile, dir / "big");
    for (std::size_t at = 0; at < content.size(); at += 12000) {
        const std::size_t n = std::min<std::size_t>(12000, content.size() - at);
        WriteExact(FirstFile, std::as_bytes(std::span(content).subspan(at, n)));
    }
    CloseFile(FirstFile);
    EXPECT_EQ(ReadFile(dir / "big"), content);

    Bytes back(content.size());
    OpenForReading(FirstFile, dir / "big");
    EXPECT_EQ(OpenFileLength(FirstFile), static_cast<std::int32_t>(content.size()));
    ReadExact(FirstFile, std::as_writable_bytes(std::span(back)));
    std::byte extra[1];
    EXPECT_THROW(ReadExact(FirstFile, extra), RuntimeFailure) << "reading past the end";
    CloseFile(FirstFile);
    EXPECT_EQ(back, content);
}

// Bytes move between the program and the kernel in blocks of their own, whatever the caller
// hands over at once: writes of 256 KiB, reads of 64 KiB (measured best: see ENGINE.md).
TEST_F(FileServicesTest, BytesMoveInBlocksOfTheirOwn) {
    const Bytes content = Pattern((1u << 20) + 17);
    FaultSeam::CountCalls(SystemCall::Write);
    OpenForWriting(FirstFile, dir / "out");
    WriteExact(FirstFile, std::as_bytes(std::span(content)));
    CloseFile(FirstFile);
    EXPECT_EQ(FaultSeam::Calls(), 4 + 1) << "writes of 256 KiB";

    Bytes back(content.size());
    FaultSeam::CountCalls(SystemCall::Read);
    OpenForReading(FirstFile, dir / "out");
    ReadExact(FirstFile, std::as_writable_bytes(std::span(back)));
    CloseFile(FirstFile);
    EXPECT_EQ(FaultSeam::Calls(), 16 + 1) << "reads of 64 KiB";
    EXPECT_EQ(back, content);
}

TEST_F(FileServicesTest, WrongDirectionIsAFailure) {
    std::byte one[1]{};
    OpenForReading(FirstFile, dir / "file");
    EXPECT_THROW(WriteExact(FirstFile, one), RuntimeFailure);
    OpenForWriting(SecondFile, dir / "out");
    EXPECT_THROW(ReadExact(SecondFile, one), RuntimeFailure);
}

TEST_F(FileServicesTest, FailedWriteSurfacesAtCloseAndFreesTheNumber) {
    OpenForWriting(FirstFile, dir / "full");
    std::byte bytes[100]{};
    WriteExact(FirstFile, bytes);
    FaultSeam::FailCall(1, ENOSPC, SystemCall::Write);
    EXPECT_THROW(CloseFile(FirstFile), RuntimeFailure);
    EXPECT_EQ(FaultSeam::OpenFiles(), 0);
}

// Whatever a name leads to is judged once it is open: anything but a regular file is refused
// at once (a FIFO without waiting for its other end), and nothing is left open or emptied.
TEST_F(FileServicesTest, OpensOnlyRegularFiles) {
    fs::create_directory(dir.Path() / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "read fifo").c_str(), 0600), 0);
    const int reader = ::open((dir / "read fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink("/dev/null", dir.Path() / "null");
    fs::create_symlink("/dev/zero", dir.Path() / "zero");

    for (const char* name : {"folder", "fifo", "read fifo", "null", "zero"}) {
        EXPECT_THROW(OpenForReading(FirstFile, dir / name), RuntimeFailure) << name;
        EXPECT_THROW(OpenForWriting(SecondFile, dir / name), RuntimeFailure) << name;
        EXPECT_FALSE(AnyFileNumberOpen()) << name;
    }
    EXPECT_EQ(::close(reader), 0);
}

// A file open under one number is refused under the other by any name, so writing can never
// empty the file being read; the refused open leaves the file as it was.
TEST_F(FileServicesTest, OneFileIsNeverOpenUnderBothNumbers) {
    fs::create_hard_link(dir.Path() / "file", dir.Path() / "hard");
    fs::create_symlink(dir.Path() / "file", dir.Path() / "soft");
    for (const char* name : {"file", "hard", "soft"}) {
        OpenForReading(FirstFile, dir / "file");
        EXPECT_THROW(OpenForWriting(SecondFile, dir / name), RuntimeFailure) << name;
        EXPECT_THROW(OpenForReading(SecondFile, dir / name), RuntimeFailure) << name;
        EXPECT_EQ(FaultSeam::OpenFiles(), 1);
        CloseFile(FirstFile);
        EXPECT_EQ(ReadFile(dir / "file"), Pattern(10)) << name;

        OpenForWriting(FirstFile, dir / "out");
        EXPECT_THROW(OpenForReading(SecondFile, dir / "out"), RuntimeFailure) << name;
        CloseFile(FirstFile);
    }
    OpenForReading(FirstFile, dir / "file");
    OpenForWriting(SecondFile, dir / "other");
    EXPECT_EQ(FaultSeam::OpenFiles(), 2);
}

TEST_F(FileServicesTest, WritingEmptiesAnExistingFile) {
    OpenForWriting(FirstFile, dir / "file");
    const std::byte three[3]{std::byte{1}, std::byte{2}, std::byte{3}};
    WriteExact(FirstFile, three);
    CloseFile(FirstFile);
    EXPECT_EQ(ReadFile(dir / "file"), (Bytes{1, 2, 3}));
}

// Writing goes only into a file of the name's own: through a symlink, or into a file with
// another name, it is refused before anything is emptied, and the other file keeps its bytes.
TEST_F(FileServicesTest, WritingNeverReachesAnotherNamesFile) {
    fs::create_symlink(dir.Path() / "file", dir.Path() / "soft");
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling");
    fs::create_hard_link(dir.Path() / "file", dir.Path() / "hard");
    for (const char* name : {"soft", "dangling", "hard"}) {
        EXPECT_THROW(OpenForWriting(FirstFile, dir / name), RuntimeFailure) << name;
        EXPECT_FALSE(AnyFileNumberOpen()) << name;
        EXPECT_EQ(ReadFile(dir / "file"), Pattern(10)) << name;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
}

// A file another program changes while it is written fails: cut short (before the next write,
// which would leave a hole, or at the close), or another file put under its name.
TEST_F(FileServicesTest, WrittenFileChangedBehindItsBackFails) {
    const Bytes content = Pattern(1u << 20);
    const std::function<void()> changes[] = {
        [&] { ASSERT_EQ(::truncate((dir / "out").c_str(), 10), 0); },
        [&] { fs::rename(dir.Path() / "file", dir.Path() / "out"); },
        [&] { fs::remove(dir.Path() / "out"); },
    };
    for (const auto& change : changes) {
        WriteFile(dir / "file", Pattern(10));
        OpenForWriting(FirstFile, dir / "out");
        WriteExact(FirstFile, std::as_bytes(std::span(content)));
        change();
        try {
            WriteExact(FirstFile, std::as_bytes(std::span(content)));
            CloseFile(FirstFile);
            ADD_FAILURE() << "the change went unnoticed";
        } catch (const RuntimeFailure& failure) {
            EXPECT_NE(std::string(failure.what()).find(Quoted(dir / "out")), std::string::npos)
                << failure.what();
            CloseAllFiles();
        }
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
    }
}

// A close vouches for a written file only once its bytes and its name are on the device; a
// failure on the way there fails the close and still frees the number. The trap's close-all
// does not wait. Writeback starts while the file is written, and a file system that does not
// take that hint is written all the same.
struct DurableCase : Row {
    SystemCall call;
    int error;
    bool fails;
    bool queued = true; // false: the flushes made one by one, without the kernel's queue
    long number = 1;    // which call of the kind fails
    std::size_t bytes = 5u << 20;
};

class DurableCloseTest : public FileServicesTest,
                         public ::testing::WithParamInterface<DurableCase> {};

TEST_P(DurableCloseTest, ClosesOnlyWhatIsOnTheDevice) {
    const auto& c = GetParam();
    const Bytes content = Pattern(c.bytes);
    if (c.queued) {
        KALVORO_SKIP_WITHOUT_QUEUE();
    }
    FaultSeam::FailCall(c.number, c.error, c.call);
    if (!c.queued) {
        FaultSeam::RefuseFlushQueue();
    }
    bool failed = false;
    try {
        OpenForWriting(FirstFile, dir / "out");
        WriteExact(FirstFile, std::as_bytes(std::span(content)));
        CloseFile(FirstFile);
    } catch (const RuntimeFailure& failure) {
        failed = true;
        // The file, or its folder, and why.
        const std::string said = failure.what();
        std::string folder = "'";
        folder += dir.Path().string();
        EXPECT_NE(said.find(folder), std::string::npos) << said;
        EXPECT_NE(said.find(std::strerror(c.error)), std::string::npos) << said;
        CloseAllFiles(); // as a routine's trap does
    }
    EXPECT_EQ(failed, c.fails) << c.what;
    EXPECT_EQ(FaultSeam::OpenFiles(), 0);
    if (!c.fails) {
        EXPECT_EQ(ReadFile(dir / "out"), content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flushes, DurableCloseTest,
    ::testing::Values(
        DurableCase{"data flush fails", SystemCall::Fdatasync, EIO, true, false},
        DurableCase{"folder flush fails", SystemCall::Fsync, EIO, true, false},
        DurableCase{"queued flush fails", SystemCall::FlushDone, EIO, true},
        DurableCase{"queued flush finds the device full", SystemCall::FlushDone, ENOSPC, true},
        DurableCase{"queued flush fails as not supported", SystemCall::FlushDone, EOPNOTSUPP, true},
        // Entering the queue is the queue's failure, not the file's: flushed the plain way.
        DurableCase{"flush cannot be queued", SystemCall::FlushSubmit, EIO, false},
        // A file is flushed while it is written too, every 16 MiB; that flush's failure is
        // reported by its close.
        DurableCase{"flush while written fails", SystemCall::FlushDone, EIO, true, true, 1,
                    24u << 20},
        DurableCase{"queue refused", SystemCall::FlushQueueOpen, ENOSYS, false},
        DurableCase{"writeback reports a device error", SystemCall::WriteBack, EIO, true},
        DurableCase{"writeback reports a full device", SystemCall::WriteBack, ENOSPC, true},
        DurableCase{"writeback not supported", SystemCall::WriteBack, ENOSYS, false},
        DurableCase{"writeback refused as invalid", SystemCall::WriteBack, EINVAL, false},
        DurableCase{"writeback refused as unsupported", SystemCall::WriteBack, EOPNOTSUPP, false},
        DurableCase{"writeback refused once it was had", SystemCall::WriteBack, EINVAL, true, true,
                    2},
        // A wait reports how the device did, whatever errno that is given as.
        DurableCase{"wait reports a device error", SystemCall::WaitForWriteBack, EIO, true},
        DurableCase{"wait reports a full device", SystemCall::WaitForWriteBack, ENOSPC, true},
        DurableCase{"wait reports an unsupported request", SystemCall::WaitForWriteBack, EOPNOTSUPP,
                    true},
        DurableCase{"wait reports an invalid request", SystemCall::WaitForWriteBack, EINVAL, true},
        DurableCase{"folder flush not supported", SystemCall::Fsync, EINVAL, false, false}),
    RowNames());

// The file system records the files an operation wrote together, when its last file closes
// (or when many wait); writeback starts while a file is written; what failed is closed without
// waiting. Here the flushes are made one by one, as where the kernel refuses their queue.
TEST_F(FileServicesTest, LastCloseVouchesForEveryFileWritten) {
    FaultSeam::RefuseFlushQueue();
    const Bytes content = Pattern(5u << 20);
    FaultSeam::CountCalls(SystemCall::WriteBack);
    OpenForWriting(FirstFile, dir / "out");
    WriteExact(FirstFile, std::as_bytes(std::span(content)));
    EXPECT_GE(FaultSeam::Calls(), 3) << "writeback starts while the file is written";
    FaultSeam::CountCalls(SystemCall::Fdatasync);
    CloseFile(FirstFile);
    EXPECT_EQ(FaultSeam::Calls(), 1) << "a lone file's close is the last";
    FaultSeam::CountCalls(SystemCall::Fdatasync);
    OpenForWriting(FirstFile, dir / "out");
    WriteExact(FirstFile, std::as_bytes(std::span(content)));
    CloseAllFiles();
    EXPECT_EQ(FaultSeam::Calls(), 0) << "the trap does not wait";

    for (const SystemCall call : {SystemCall::Fdatasync, SystemCall::Fsync}) {
        FaultSeam::CountCalls(call);
        WriteSegments(3);
        EXPECT_EQ(FaultSeam::Calls(), 0) << "nothing recorded while the source is open";
        CloseFile(FirstFile);
        EXPECT_EQ(FaultSeam::Calls(), call == SystemCall::Fdatasync ? 3 : 1);
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
    }

    FaultSeam::CountCalls(SystemCall::Fdatasync);
    WriteSegments(40);
    EXPECT_EQ(FaultSeam::Calls(), 32) << "at most 32 wait";
    EXPECT_EQ(FaultSeam::OpenFiles(), 1 + 40 - 32);
    CloseAllFiles();
    EXPECT_EQ(FaultSeam::Calls(), 32) << "the trap does not wait";
    EXPECT_EQ(FaultSeam::OpenFiles(), 0);
}

// The same through the kernel's queue: a group's flushes are handed over when the group is
// complete or at the last close, and the folder's once, at the last close; never by the trap.
TEST_F(FileServicesTest, LastCloseVouchesThroughTheQueueOfFlushes) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    FaultSeam::CountCalls(SystemCall::FlushSubmit);
    WriteSegments(3);
    EXPECT_EQ(FaultSeam::Calls(), 0) << "nothing handed over while the source is open";
    CloseFile(FirstFile);
    EXPECT_EQ(FaultSeam::Calls(), 3 + 1);
    EXPECT_EQ(FaultSeam::OpenFiles(), 0) << "the last close waits for them all";

    FaultSeam::CountCalls(SystemCall::FlushSubmit);
    WriteSegments(40);
    EXPECT_EQ(FaultSeam::Calls(), 32) << "at most 32 wait, their folder not yet";
    CloseAllFiles();
    EXPECT_EQ(FaultSeam::Calls(), 32) << "the trap does not wait";
    EXPECT_EQ(FaultSeam::OpenFiles(), 0);
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the queue is closed too";
}

// No wait for the device holds the window's events back for long: a wait that lasts gives up
// now and then to let them run, and goes on until what it waits for is done; for a flush at a
// close as for a range while a file is written.
TEST_F(FileServicesTest, WaitingForTheDeviceLetsTheEventsRun) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    struct Wait : Row {
        std::size_t bytes;
        bool pumpWhileWriting; // else at the close
        SystemCall counted;
        long calls;
        int pumps; // when no wait times out
    };
    // A flush at the close: the file's and its folder's, each taken once, and a pump after
    // each. 5 MiB written in ranges of a MiB, two of them under way at a time: the third, the
    // fourth and the fifth are each waited for once.
    const Wait waits[] = {
        {{"a flush at the close"}, 100, false, SystemCall::FlushDone, 2, 2},
        {{"a range while written"}, 5u << 20, true, SystemCall::WaitForWriteBack, 3, 0}};
    for (const Wait& wait : waits) {
        const Bytes content = Pattern(wait.bytes);
        for (const int timeouts : {0, 3}) {
            SCOPED_TRACE(std::string(wait.what) + ", " + std::to_string(timeouts) +
                         " waits that time out");
            FaultSeam::Reset();
            FaultSeam::FlushWaitsTimeOut(timeouts);
            FaultSeam::CountCalls(wait.counted);
            ActAtPump pump(0, [] {}); // counts its calls, acts at none
            OpenForWriting(FirstFile, dir / "out");
            if (wait.pumpWhileWriting) {
                WriteExact(FirstFile, std::as_bytes(std::span(content)), pump);
                CloseFile(FirstFile);
            } else {
                WriteExact(FirstFile, std::as_bytes(std::span(content)));
                CloseFile(FirstFile, pump);
            }
            EXPECT_EQ(FaultSeam::Calls(), wait.calls) << "each wait ends once";
            EXPECT_EQ(pump.Calls(), wait.pumps + timeouts) << "and a pump after each that ended";
            EXPECT_EQ(FaultSeam::OpenFiles(), 0);
            EXPECT_EQ(ReadFile(dir / "out"), content);
        }
    }
}

// A wait for the device that lasts lets the window's events run every 25 ms of the device's
// time, as the seam's clock tells it: a range waited for while written (PumpEvery) as a flush
// at the close (FlushWait). Here the first three waits time out; the flushes back after them
// (the file's, its folder's) take no time.
TEST_F(FileServicesTest, LastingWaitsLetTheEventsRunEveryTwentyFiveMilliseconds) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    // The clock of the tests' system calls: it moves only as the seam says the waits take.
    struct Clocked : EventPump {
        std::int64_t last = system::SteadyNanoseconds();
        std::vector<std::int64_t> gaps; // milliseconds before each pump
        void Pump() override {
            const std::int64_t now = system::SteadyNanoseconds();
            gaps.push_back((now - last) / 1'000'000);
            last = now;
        }
    };
    const Bytes small = Pattern(100);
    const Bytes large = Pattern(5u << 20);
    struct Wait : Row {
        const Bytes& content;
        std::function<void(const Bytes&, EventPump&)> writeAndClose;
        std::vector<std::int64_t> gaps;
    };
    const Wait waits[] = {{{"a range while written"},
                           large,
                           [](const Bytes& content, EventPump& pump) {
                               WriteExact(FirstFile, std::as_bytes(std::span(content)), pump);
                               CloseFile(FirstFile);
                           },
                           {25, 25, 25}},
                          {{"a flush at the close"},
                           small,
                           [](const Bytes& content, EventPump& pump) {
                               WriteExact(FirstFile, std::as_bytes(std::span(content)));
                               CloseFile(FirstFile, pump);
                           },
                           {25, 25, 25, 0, 0}}};
    for (const Wait& wait : waits) {
        SCOPED_TRACE(wait.what);
        FaultSeam::Reset();
        FaultSeam::FlushWaitsTimeOut(3);
        Clocked pump;
        OpenForWriting(FirstFile, dir / "out");
        wait.writeAndClose(wait.content, pump);
        EXPECT_EQ(pump.gaps, wait.gaps);
        EXPECT_EQ(ReadFile(dir / "out"), wait.content);
    }
}

// A range the kernel has written back by the time it is to be waited for is not waited for in
// its queue: the file's flush at the close stands for it. Without a pump the wait is made in
// place, whatever the kernel says.
TEST_F(FileServicesTest, RangeWrittenBackAlreadyIsNotWaitedFor) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    const Bytes content = Pattern(5u << 20);
    for (const bool pumping : {true, false}) {
        SCOPED_TRACE(pumping ? "with a pump" : "without a pump");
        FaultSeam::Reset();
        FaultSeam::RangesFoundWrittenBack();
        FaultSeam::CountCalls(SystemCall::WaitForWriteBack);
        ActAtPump pump(0, [] {});
        OpenForWriting(FirstFile, dir / "out");
        if (pumping) {
            WriteExact(FirstFile, std::as_bytes(std::span(content)), pump);
            CloseFile(FirstFile, pump);
        } else {
            WriteExact(FirstFile, std::as_bytes(std::span(content)));
            CloseFile(FirstFile);
        }
        EXPECT_EQ(FaultSeam::Calls(), pumping ? 0 : 3) << "ranges waited for";
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
        EXPECT_EQ(ReadFile(dir / "out"), content);
    }
}

// A file is flushed while it is written (every 16 MiB) and again at its close, and the later
// flush may come back first. The kernel looks a request's descriptor up only when it gets to it,
// so the file stays open until both are back; and whichever flush fails, the close fails.
TEST_F(FileServicesTest, FlushWhileWrittenBackAfterTheClosesStillCounts) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    const Bytes content = Pattern(24u << 20);
    const auto write = [&] {
        try {
            OpenForWriting(FirstFile, dir / "out");
            WriteExact(FirstFile, std::as_bytes(std::span(content)));
            CloseFile(FirstFile);
            return std::string();
        } catch (const RuntimeFailure& failure) {
            CloseAllFiles(); // as a routine's trap does
            return std::string(failure.what());
        }
    };
    std::string said;
    ForEveryCall(
        {.kind = SystemCall::FlushDone,
         .least = 3,
         .counted = "the flush while written, the file's at its close and its folder's",
         .also = FaultSeam::FlushesComeBackLatestFirst},
        [&] {
            EXPECT_EQ(write(), "");
            EXPECT_EQ(FaultSeam::OpenFiles(), 0);
            EXPECT_EQ(ReadFile(dir / "out"), content);
        },
        [&](long) { said = write(); },
        [&](const FailedCall&) {
            EXPECT_NE(said.find(std::strerror(EIO)), std::string::npos) << said;
            EXPECT_EQ(FaultSeam::OpenFiles(), 0);
        });
}

// A file is flushed while it is written (every 16 MiB) as well as at its close, but not on a
// file system that a program serves through FUSE, where each flush is a round trip to that
// program: there the close's flush is the file's only one.
TEST_F(FileServicesTest, NoFlushWhileWrittenOnFuse) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    struct Medium : Row {
        bool fuse;
        long flushes; // handed to the queue: the file's and its folder's
    };
    const Bytes content = Pattern(24u << 20);
    for (const Medium& medium :
         {Medium{{"a disk"}, false, 1 + 1 + 1}, Medium{{"a FUSE file system"}, true, 1 + 1}}) {
        SCOPED_TRACE(medium.what);
        FaultSeam::Reset();
        if (medium.fuse) {
            FaultSeam::FilesOn(FUSE_SUPER_MAGIC);
        }
        FaultSeam::CountCalls(SystemCall::FlushSubmit);
        OpenForWriting(FirstFile, dir / "out");
        WriteExact(FirstFile, std::as_bytes(std::span(content)));
        CloseFile(FirstFile);
        EXPECT_EQ(FaultSeam::Calls(), medium.flushes);
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
        EXPECT_EQ(ReadFile(dir / "out"), content);
    }
}

// On a disk a group is complete at 32 MiB; on FUSE, whose daemon flushes the whole device for
// each file and serves one request at a time, a flush made while the next segment is written
// holds that writing back and writes out less than it would later: there the files wait until
// 32 do, or the last close, and a group of 32 is waited for before the next segment is opened,
// which would wait behind it in the daemon. Either way the last close hands over every file's
// flush and the folder's.
TEST_F(FileServicesTest, OnFuseSegmentsWaitForTheLastCloseOrThirtyTwo) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    struct Medium : Row {
        bool fuse;
        long handedEarly;           // of 9 segments of 4 MiB, before the last close
        std::size_t doneBeforeNext; // of a group of 32 small ones, before the 33rd is opened
    };
    for (const Medium& medium : {Medium{{"a disk"}, false, 8, 0}, Medium{{"FUSE"}, true, 0, 32}}) {
        SCOPED_TRACE(medium.what);
        const auto on = [&] {
            FaultSeam::Reset();
            if (medium.fuse) {
                FaultSeam::FilesOn(FUSE_SUPER_MAGIC);
            }
        };
        on();
        FaultSeam::CountCalls(SystemCall::FlushSubmit);
        WriteSegments(9, std::size_t{4} << 20);
        EXPECT_EQ(FaultSeam::Calls(), medium.handedEarly);
        CloseFile(FirstFile);
        EXPECT_EQ(FaultSeam::Calls(), 9 + 1);
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);

        on();
        WriteSegments(32);
        EXPECT_EQ(FaultSeam::Flushes().size(), medium.doneBeforeNext);
        CloseFile(FirstFile);
        EXPECT_EQ(FaultSeam::Flushes().size(), 32u + 1);
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
    }
}

// What the pump runs while a range is waited for may end the write: an operation started inside
// it closes the numbers it finds held, or the window is closed and the pump fails. Either way the
// write fails at once and writes no byte more; once the trap closed all, nothing is left open,
// the kernel's queue included, and the file holds a prefix of what was written.
TEST_F(FileServicesTest, WriteEndedWhileItsRangeIsWaitedForStopsAtOnce) {
    KALVORO_SKIP_WITHOUT_QUEUE();
    struct Ending : Row {
        std::function<void()> act;
    };
    const Ending endings[] = {
        {{"an operation started inside the pump"},
         [&] {
             EXPECT_THROW(OpenForWriting(FirstFile, dir / "other"), RuntimeFailure);
             CloseAllFiles(); // as that operation's trap does
         }},
        {{"the window closed"}, [] { throw RuntimeFailure("the window was closed"); }}};
    const Bytes content = Pattern(5u << 20);
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        FaultSeam::Reset();
        FaultSeam::FlushWaitsTimeOut(1);
        ActAtPump pump(1, ending.act);
        OpenForWriting(FirstFile, dir / "out");
        EXPECT_THROW(WriteExact(FirstFile, std::as_bytes(std::span(content)), pump),
                     RuntimeFailure);
        EXPECT_EQ(pump.Calls(), 1);
        CloseAllFiles();
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        const Bytes written = ReadFile(dir / "out");
        EXPECT_LT(written.size(), content.size());
        EXPECT_TRUE(std::equal(written.begin(), written.end(), content.begin()))
            << "what was written is a prefix of the content";
    }
}

// What the pump runs while the last close waits may close every file: the trap of another
// operation started inside it that failed before it opened any (a source longer than 2 GiB).
// What the close vouches for then was closed without its flush, or the folder's: it fails,
// saying which flush could not be confirmed, rather than vouch for it. Whichever flush is under
// way then, with the queue or without.
TEST_F(FileServicesTest, LastCloseEndedInsideItsPumpFails) {
    struct Under : Row {
        bool queue;
        int waitsTimedOut;
        bool folder; // the flush whose answer the close-all dropped is the folder's
    };
    const Under unders[] = {{{"a file's flush in the queue"}, true, 1, false},
                            {{"the folder's flush in the queue"}, true, 0, true},
                            {{"the folder's flush, the queue refused"}, false, 0, true}};
    const Bytes content = Pattern(1000);
    for (const Under& under : unders) {
        SCOPED_TRACE(under.what);
        if (under.queue && !FaultSeam::FlushQueueGranted()) {
            GTEST_SKIP() << "this kernel refuses the queue of flushes (io_uring)";
        }
        FaultSeam::Reset();
        if (!under.queue) {
            FaultSeam::RefuseFlushQueue();
        }
        FaultSeam::FlushWaitsTimeOut(under.waitsTimedOut);
        ActAtPump pump(1, [] { CloseAllFiles(); }); // as that operation's trap does
        OpenForWriting(FirstFile, dir / "out");
        WriteExact(FirstFile, std::as_bytes(std::span(content)));
        try {
            CloseFile(FirstFile, pump);
            ADD_FAILURE() << "the close vouched for what it did not make durable";
        } catch (const RuntimeFailure& failure) {
            const std::string named = under.folder ? dir.Path().string() : dir / "out";
            EXPECT_EQ(std::string(failure.what()),
                      std::string(under.folder ? "cannot sync folder '" : "cannot sync '") + named +
                          "': its flush could not be confirmed");
        }
        EXPECT_EQ(pump.Calls(), 1);
        EXPECT_FALSE(AnyFileNumberOpen());
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

// A range of writeback is as large as the device takes quickly: a fast one is handed few large
// requests, and on a slow one no wait holds the window back for long. Each operation starts
// afresh, at 1 MiB: its files may be on another device.
TEST_F(FileServicesTest, WritebackRangesFollowTheDevicesPace) {
    const Bytes content = Pattern(48u << 20);
    struct Device : Row {
        std::chrono::milliseconds eachWait;
        off_t longest;
        off_t atTheEnd;
    };
    for (const Device& device :
         {Device{{"a fast device"}, std::chrono::milliseconds(0), 8 << 20, 8 << 20},
          Device{{"a slow device"}, std::chrono::milliseconds(100), 1 << 20, 256 << 10},
          Device{{"a fast device again"}, std::chrono::milliseconds(0), 8 << 20, 8 << 20}}) {
        SCOPED_TRACE(device.what);
        FaultSeam::Reset();
        FaultSeam::WaitsTake(device.eachWait);
        OpenForWriting(FirstFile, dir / "out");
        WriteExact(FirstFile, std::as_bytes(std::span(content)));
        const std::vector<off_t> ranges = FaultSeam::WriteBackLengths();
        CloseFile(FirstFile);
        ASSERT_FALSE(ranges.empty());
        EXPECT_EQ(ranges.front(), 1 << 20);
        EXPECT_EQ(*std::max_element(ranges.begin(), ranges.end()), device.longest);
        EXPECT_EQ(ranges.back(), device.atTheEnd);
        EXPECT_EQ(ReadFile(dir / "out"), content);
    }
}

// A writeback hint that the kernel did not start now (a signal, or short of something for the
// moment) is asked once more at once; not started again, its range is left to the file's flush
// at the close, which writes it all the same: no failure, and the next range starts where that
// one ended. 3 MiB are written in ranges of a MiB; the first range's hint is answered `times`
// times.
TEST_F(FileServicesTest, HintNotStartedNowIsAskedOnceMoreThenLeftToTheFlush) {
    struct NotNow : Row {
        int error;
        long times;
        long hints;                 // asked of the kernel
        std::vector<off_t> started; // the ranges whose writeback it started
    };
    constexpr off_t MiB = off_t{1} << 20;
    const Bytes content = Pattern(3u << 20);
    for (const NotNow& row : {NotNow{{"none"}, 0, 0, 3, {MiB, MiB, MiB}},
                              NotNow{{"EINTR once"}, EINTR, 1, 4, {MiB, MiB, MiB}},
                              NotNow{{"EAGAIN once"}, EAGAIN, 1, 4, {MiB, MiB, MiB}},
                              NotNow{{"EINTR twice"}, EINTR, 2, 4, {MiB, MiB}},
                              NotNow{{"EAGAIN twice"}, EAGAIN, 2, 4, {MiB, MiB}}}) {
        SCOPED_TRACE(row.what);
        FaultSeam::Reset();
        FaultSeam::FailCalls(1, row.times, row.error, SystemCall::WriteBack);
        OpenForWriting(FirstFile, dir / "out");
        WriteExact(FirstFile, std::as_bytes(std::span(content)));
        CloseFile(FirstFile);
        EXPECT_EQ(FaultSeam::Calls(), row.hints);
        EXPECT_EQ(FaultSeam::WriteBackLengths(), row.started);
        EXPECT_EQ(TimesFlushed(dir / "out", false, FaultSeam::Flushes()), 1);
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
        EXPECT_EQ(ReadFile(dir / "out"), content);
    }
}

// The copy waits for the oldest range while more than two ranges' worth of bytes are under way:
// small files' ranges are small, and counted alone they would leave the device little to do.
// (The flushes are made one by one here, so that no group's flush drops ranges meanwhile.)
TEST_F(FileServicesTest, RangesUnderWayAreCountedByTheirBytes) {
    struct Files : Row {
        std::size_t bytes;
        int files;
        long waits;
    };
    for (const Files& files : {Files{{"ranges of a MiB, the first range"}, 1u << 20, 6, 4},
                               Files{{"ranges of half a MiB"}, 512u << 10, 6, 2},
                               Files{{"ranges of 64 KiB"}, 64u << 10, 31, 0}}) {
        SCOPED_TRACE(files.what);
        FaultSeam::Reset();
        FaultSeam::RefuseFlushQueue();
        FaultSeam::CountCalls(SystemCall::WaitForWriteBack);
        const Bytes content = Pattern(files.bytes);
        OpenForReading(FirstFile, dir / "file"); // as a split does, so each close is not the last
        for (int n = 1; n <= files.files; ++n) {
            OpenForWriting(SecondFile, dir / ("out" + SegmentSuffix(n)));
            WriteExact(SecondFile, std::as_bytes(std::span(content)));
            CloseFile(SecondFile);
        }
        EXPECT_EQ(FaultSeam::Calls(), files.waits) << "ranges waited for";
        CloseFile(FirstFile);
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
        EXPECT_EQ(ReadFile(dir / ("out" + SegmentSuffix(files.files))), content);
    }
}

// Space reserved for a file is taken at once, yet its length grows only with what is written,
// and what a close leaves unused is given back: a file cut short never looks complete, nor
// holds the disk.
TEST_F(FileServicesTest, ReservedSpaceBeyondWhatWasWrittenIsGivenBack) {
    const std::byte bytes[100]{};
    const auto allocated = [&](const char* name) {
        struct stat info {};
        EXPECT_EQ(::stat((dir / name).c_str(), &info), 0);
        return std::pair{info.st_size, static_cast<long>(info.st_blocks) * 512};
    };
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "closed by the trap" : "closed");
        OpenForWriting(FirstFile, dir / "out");
        ReserveSpace(FirstFile, 8 << 20);
        WriteExact(FirstFile, bytes);
        const auto [length, blocks] = allocated("out");
        EXPECT_EQ(length, 0) << "nothing written out yet";
        if (blocks < (8 << 20)) {
            GTEST_SKIP() << "this file system does not reserve space";
        }
        failed ? CloseAllFiles() : CloseFile(FirstFile);
        const auto [after, kept] = allocated("out");
        EXPECT_EQ(after, 100);
        EXPECT_LE(kept, 64 << 10);
    }
}

// Each step of the reservation takes only what the last did not: a file system may walk every
// page of the range it is given (tmpfs does), so a range from the start would cost more at each
// step. The steps together cover what is planned, once.
TEST_F(FileServicesTest, EachReservationStartsWhereTheLastEnded) {
    constexpr std::size_t Planned = 80u << 20;
    const Bytes content = Pattern(Planned);
    FaultSeam::CountCalls(SystemCall::Reserve);
    OpenForWriting(FirstFile, dir / "out");
    ReserveSpace(FirstFile, static_cast<std::int32_t>(Planned));
    WriteExact(FirstFile, std::as_bytes(std::span(content)));
    CloseFile(FirstFile);
    const auto reserved = FaultSeam::Reservations();
    ASSERT_GE(reserved.size(), 2u) << "reserved in steps ahead of what is written";
    off_t end = 0;
    for (const auto& [from, to] : reserved) {
        EXPECT_EQ(from, end);
        EXPECT_GT(to, from);
        end = to;
    }
    EXPECT_EQ(end, static_cast<off_t>(Planned));
    EXPECT_EQ(ReadFile(dir / "out"), content);
}

// A file system in memory gains nothing from a reservation, which would only take the pages
// the writes take anyway, nor from a writeback hint, which would only walk them; nor does a FUSE
// file system from a hint, whose daemon has each write before the call returns.
TEST_F(FileServicesTest, ReservationsAndHintsOnlyWhereTheyGainSomething) {
    struct Medium : Row {
        long type;
        bool reserved;
        bool hinted;
    };
    const Bytes content = Pattern(1u << 20);
    for (const Medium& medium : {Medium{{"ext4"}, EXT4_SUPER_MAGIC, true, true},
                                 Medium{{"tmpfs"}, TMPFS_MAGIC, false, false},
                                 Medium{{"ramfs"}, RAMFS_MAGIC, false, false},
                                 Medium{{"FUSE"}, FUSE_SUPER_MAGIC, true, false}}) {
        SCOPED_TRACE(medium.what);
        FaultSeam::Reset();
        FaultSeam::FilesOn(medium.type);
        FaultSeam::CountCalls(SystemCall::Reserve);
        OpenForWriting(FirstFile, dir / "out");
        ReserveSpace(FirstFile, static_cast<std::int32_t>(content.size()));
        WriteExact(FirstFile, std::as_bytes(std::span(content)));
        CloseFile(FirstFile);
        EXPECT_EQ(FaultSeam::Calls() != 0, medium.reserved);
        EXPECT_EQ(!FaultSeam::WriteBackLengths().empty(), medium.hinted);
        EXPECT_EQ(ReadFile(dir / "out"), content);
    }
}

TEST_F(FileServicesTest, CreateRefusesEveryExistingName) {
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling");
    fs::create_directory(dir.Path() / "folder");
    for (const char* name : {"file", "dangling", "folder"}) {
        EXPECT_FALSE(CreateForWriting(FirstFile, dir / name)) << name;
        EXPECT_EQ(FaultSeam::OpenFiles(), 0);
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
    EXPECT_EQ(ReadFile(dir / "file"), Pattern(10));
    EXPECT_TRUE(CreateForWriting(FirstFile, dir / "new"));
    EXPECT_THROW(CreateForWriting(SecondFile, dir / "file/below"), RuntimeFailure);
}

TEST_F(FileServicesTest, SameFileFollowsLinks) {
    fs::create_symlink(dir.Path() / "file", dir.Path() / "soft");
    fs::create_hard_link(dir.Path() / "file", dir.Path() / "hard");
    WriteFile(dir / "twin", Pattern(10));
    EXPECT_TRUE(SameFile(dir / "file", dir / "soft"));
    EXPECT_TRUE(SameFile(dir / "hard", dir / "soft"));
    EXPECT_FALSE(SameFile(dir / "file", dir / "twin"));
    EXPECT_FALSE(SameFile(dir / "file", dir / "missing"));
}

// Each service fails as the kernel's error tells, and an injected close still frees its number.
TEST_F(FileServicesTest, SeamFailsTheChosenCall) {
    const std::function<void()> calls[] = {
        [&] { FileExists(dir / "file"); },
        [&] { FileLength(dir / "file"); },
        [&] { OpenForReading(FirstFile, dir / "file"); },
        [&] { CreateForWriting(FirstFile, dir / "fresh"); },
    };
    for (const auto& call : calls) {
        FaultSeam::FailCall(1, EIO);
        EXPECT_THROW(call(), RuntimeFailure);
        EXPECT_FALSE(AnyFileNumberOpen());
    }

    OpenForReading(FirstFile, dir / "file");
    FaultSeam::FailCall(1, EIO);
    EXPECT_THROW(CloseFile(FirstFile), RuntimeFailure);
    EXPECT_EQ(FaultSeam::OpenFiles(), 0);

    FaultSeam::FailCall(2, EIO);
    EXPECT_TRUE(FileExists(dir / "file"));
    EXPECT_THROW(FileExists(dir / "file"), RuntimeFailure);
    EXPECT_EQ(FaultSeam::Calls(), 2);
    EXPECT_TRUE(FileExists(dir / "file"));
}

} // namespace
