#include "partcut/Module1.h"
#include "segcore/testing/disks/LoopDevice.h"
#include "segcore/testing/fixtures/ActAtPump.h"
#include "segcore/testing/fixtures/RoutineTest.h"
#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TestFiles.h"
#include "segcore/testing/seam/FailingEveryCall.h"
#include "segcore/testing/seam/FaultSeam.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace segcore::testing;
namespace fs = std::filesystem;
using partcut::SplitIntoSegments;

class SplitTest : public RoutineTest {
protected:
    segcore::ResultCode Split(const std::string& path, std::int32_t size) {
        return SplitIntoSegments(path, size, progress, pump, count);
    }
};

// Codes 1 to 3 are decided before anything is opened, so the folder stays as it was; so are
// the failures found on the way there, and each names the path.
struct RefusalCase : Row {
    std::function<std::string(const TempDir&)> path;
    std::int32_t size;
    segcore::ResultCode code;
    int error = 0;
    const char* text = nullptr;
};

class SplitRefusalTest : public SplitTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SplitRefusalTest, LeavesFolderUntouched) {
    const auto& c = GetParam();
    WriteFile(dir / "src.bin", Pattern(1000));
    fs::create_directory(dir.Path() / "folder.bin");
    const std::string path = c.path(dir);
    const auto before = Snapshot(dir.Path());

    EXPECT_EQ(Split(path, c.size), c.code) << c.what;
    EXPECT_EQ(count, CountNotSet);
    EXPECT_EQ(Snapshot(dir.Path()), before);
    EXPECT_TRUE(progress.seen.empty());
    if (c.code == 4) {
        ExpectReason({path, c.error, c.text});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SplitRefusalTest,
    ::testing::Values(
        RefusalCase{"empty path", [](auto&) { return std::string(); }, 3000, 1},
        RefusalCase{"missing file", [](auto& d) { return d / "none.bin"; }, 3000, 1},
        RefusalCase{"a folder", [](auto& d) { return d / "folder.bin"; }, 3000, 1},
        RefusalCase{"size 0", [](auto& d) { return d / "src.bin"; }, 0, 2},
        RefusalCase{"negative size", [](auto& d) { return d / "src.bin"; }, -5, 2},
        RefusalCase{"smallest size", [](auto& d) { return d / "src.bin"; }, INT32_MIN, 2},
        RefusalCase{"1000 segments", [](auto& d) { return d / "src.bin"; }, 1, 3},
        RefusalCase{"malformed path", [](auto& d) { return d / std::string(300, 'n'); }, 1, 4,
                    ENAMETOOLONG},
        RefusalCase{"source of 2 GiB",
                    [](auto& d) {
                        const std::string big = d / "big.bin";
                        WriteFile(big, {});
                        EXPECT_EQ(::truncate(big.c_str(), 2147483648), 0);
                        return big;
                    },
                    1 << 30, 4, 0, "longer than 2147483647 bytes"}),
    RowNames());

TEST_F(SplitTest, BareNameWithoutFolderIsAFailure) {
    WriteFile(dir / "bare.bin", Pattern(10));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.Path());
    EXPECT_EQ(Split("bare.bin", 5), 4);
    ExpectReason({"bare.bin", 0, "no folder part"});
    fs::current_path(cwd);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"bare.bin"});
}

struct ShapeCase {
    std::size_t length;
    std::int32_t size;
    std::int16_t segments;
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.length << " bytes at " << c.size;
}

class SplitShapeTest : public SplitTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SplitShapeTest, SegmentsAreConsecutiveSlicesOfTheSource) {
    const auto& c = GetParam();
    const Bytes source = Pattern(c.length);
    WriteFile(dir / "photo.jpg", source);

    ASSERT_EQ(Split(dir / "photo.jpg", c.size), 0);
    EXPECT_EQ(count, c.segments);
    EXPECT_EQ(ListFolder(dir.Path()).size(), static_cast<std::size_t>(c.segments) + 1);
    for (std::int16_t n = 1; n <= c.segments; ++n) {
        const std::size_t from = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(c.size);
        const std::size_t to = std::min(source.size(), from + static_cast<std::size_t>(c.size));
        EXPECT_EQ(
            ReadFile(dir / ("photo" + SegmentSuffix(n))),
            Bytes(source.begin() + static_cast<long>(from), source.begin() + static_cast<long>(to)))
            << "segment " << n;
    }
    EXPECT_EQ(ReadFile(dir / "photo.jpg"), source);
    EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
    if (c.length == 0) {
        EXPECT_TRUE(progress.seen.empty());
    } else {
        EXPECT_EQ(progress.seen.back(), 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SplitShapeTest,
    ::testing::Values(ShapeCase{10000, 3000, 4}, ShapeCase{9000, 3000, 3}, ShapeCase{0, 5, 1},
                      ShapeCase{10, 10, 1}, ShapeCase{10, 100, 1}, ShapeCase{999 * 3, 3, 999},
                      ShapeCase{999, 1, 999}, ShapeCase{2'500'000, 1'000'000, 3}),
    [](const auto& info) {
        return std::to_string(info.param.length) + "_at_" + std::to_string(info.param.size);
    });

TEST_F(SplitTest, SegmentsMatchCoreutilsSplit) {
    WriteFile(dir / "src.tar.gz", Pattern(700'001));
    fs::create_directory(dir.Path() / "ref");
    for (const std::int32_t size : {1000, 12001, 65536, 1'000'000}) {
        ASSERT_EQ(Split(dir / "src.tar.gz", size), 0) << size;
        ASSERT_TRUE(Shell("split -b " + std::to_string(size) + " -a 3 --numeric-suffixes=1 " +
                          ShellQuoted(dir / "src.tar.gz") + " " +
                          ShellQuoted((dir.Path() / "ref" / "src.").string())));
        const auto names = ListFolder(dir.Path() / "ref");
        ASSERT_EQ(static_cast<std::size_t>(count), names.size()) << size;
        for (const auto& name : names) {
            EXPECT_EQ(ReadFile(dir / name), ReadFile((dir.Path() / "ref" / name).string()))
                << size << " " << name;
            fs::remove(dir.Path() / name);
            fs::remove(dir.Path() / "ref" / name);
        }
    }
}

TEST_F(SplitTest, ReplacesItsOwnSegmentsAndLeavesHigherOnes) {
    const Bytes source = Pattern(25, 1);
    WriteFile(dir / "a.txt", source);
    WriteFile(dir / "a.002", Pattern(50, 2));
    WriteFile(dir / "a.004", Pattern(7, 4));
    WriteFile(dir / "a.005", Pattern(7, 5));

    ASSERT_EQ(Split(dir / "a.txt", 10), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ReadFile(dir / "a.002"), Bytes(source.begin() + 10, source.begin() + 20));
    EXPECT_EQ(ReadFile(dir / "a.004"), Pattern(7, 4));
    EXPECT_EQ(ReadFile(dir / "a.005"), Pattern(7, 5));
}

// A failure after files were opened: 4, the source intact, everything closed, and the reason
// names the file and why. A segment name that leads to anything but a regular file is refused
// before a byte goes to it, and a FIFO never makes the split wait for its other end. A segment
// name that is a symlink, or a file with another name, is refused too: the file behind it is
// not the split's to write, and keeps its bytes (`after` checks them).
struct FailureCase : Row {
    std::function<void(const TempDir&)> prepare;
    ReasonAt reason;
    std::function<void(const TempDir&)> after = [](const TempDir&) {};
};

class SplitFailureTest : public SplitTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SplitFailureTest, ReturnsFourAndKeepsSource) {
    const auto& c = GetParam();
    WriteFile(dir / "data.bin", Pattern(30000));
    c.prepare(dir);
    if (IsSkipped()) {
        return;
    }
    EXPECT_EQ(Split(dir / "data.bin", 12000), 4) << c.what;
    EXPECT_EQ(count, CountNotSet);
    ExpectReason(c.reason.In(dir));
    RestorePermissions(dir);
    EXPECT_EQ(ReadFile(dir / "data.bin"), Pattern(30000));
    c.after(dir);
}

void MakeFifo(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// The null device's numbers under a segment name.
void MakeNullDevice(const std::string& path) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mknod needs root";
    }
    ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << path;
}

// Another file of the user's, which a segment name leads to.
const Bytes Notes = Pattern(5000, 9);
void WriteNotes(const TempDir& d) {
    WriteFile(d / "notes.txt", Notes);
}
void NotesKept(const TempDir& d) {
    EXPECT_EQ(ReadFile(d / "notes.txt"), Notes);
}
// Writes the notes and gives them `segment` as another name.
std::function<void(const TempDir&)> NotesLinkedAs(const char* segment) {
    return [segment](const TempDir& d) {
        WriteNotes(d);
        fs::create_hard_link(d.Path() / "notes.txt", d.Path() / segment);
    };
}

constexpr const char* SymbolicLink = "symbolic link";

INSTANTIATE_TEST_SUITE_P(
    Faults, SplitFailureTest,
    ::testing::Values(
        FailureCase{"first segment is a folder",
                    [](auto& d) { fs::create_directory(d.Path() / "data.001"); },
                    {"data.001", EISDIR}},
        FailureCase{"second segment is a folder",
                    [](auto& d) { fs::create_directory(d.Path() / "data.002"); },
                    {"data.002", EISDIR}},
        FailureCase{"first segment links to the full device",
                    [](auto& d) { fs::create_symlink("/dev/full", d.Path() / "data.001"); },
                    {"data.001", 0, SymbolicLink}},
        FailureCase{"last segment is a folder",
                    [](auto& d) { fs::create_directory(d.Path() / "data.003"); },
                    {"data.003", EISDIR}},
        FailureCase{"second segment is a FIFO",
                    [](auto& d) { MakeFifo(d / "data.002"); },
                    {"data.002", 0, "not a regular file"}},
        FailureCase{"second segment links to the null device",
                    [](auto& d) { fs::create_symlink("/dev/null", d.Path() / "data.002"); },
                    {"data.002", 0, SymbolicLink}},
        FailureCase{"second segment is a device",
                    [](auto& d) { MakeNullDevice(d / "data.002"); },
                    {"data.002", 0, "not a regular file"}},
        FailureCase{"folder not writable",
                    [](auto& d) { Deny(d.Path(), fs::perms::owner_read | fs::perms::owner_exec); },
                    {"data.001", EACCES}},
        FailureCase{"source not readable",
                    [](auto& d) { Deny(d.Path() / "data.bin", fs::perms::none); },
                    {"data.bin", EACCES}},
        FailureCase{"third segment links to the first",
                    [](auto& d) { fs::create_symlink("data.001", d.Path() / "data.003"); },
                    {"data.003", 0, SymbolicLink},
                    [](auto& d) {
                        const Bytes source = Pattern(30000);
                        EXPECT_EQ(ReadFile(d / "data.001"),
                                  Bytes(source.begin(), source.begin() + 12000));
                        EXPECT_TRUE(fs::is_symlink(d.Path() / "data.003"));
                    }},
        FailureCase{"second segment links to another file",
                    [](auto& d) {
                        WriteNotes(d);
                        fs::create_symlink(d.Path() / "notes.txt", d.Path() / "data.002");
                    },
                    {"data.002", 0, SymbolicLink},
                    NotesKept},
        FailureCase{"second segment is a hard link to another file",
                    NotesLinkedAs("data.002"),
                    {"data.002", 0, "another name"},
                    NotesKept}),
    RowNames());

// A segment name that is a block device (a partition of the user's disk, say): only a regular
// file is written, so the device keeps its bytes.
TEST_F(SplitTest, SegmentThatIsABlockDeviceIsNotWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a loop device needs root";
    }
    const Bytes disk = Pattern(1 << 20, 5);
    WriteFile(dir / "disk.img", disk);
    const LoopDevice loop(dir / "disk.img");
    if (loop.Path().empty()) {
        GTEST_SKIP() << "no loop device to be had here";
    }
    struct stat device;
    ASSERT_EQ(::stat(loop.Path().c_str(), &device), 0);
    ASSERT_EQ(::mknod((dir / "data.002").c_str(), S_IFBLK | 0600, device.st_rdev), 0);
    WriteFile(dir / "data.bin", Pattern(30000));

    EXPECT_EQ(Split(dir / "data.bin", 12000), 4);
    ExpectReason({dir / "data.002", 0, "not a regular file"});
    EXPECT_EQ(ReadFile(loop.Path()), disk);
    EXPECT_EQ(ReadFile(dir / "data.bin"), Pattern(30000));
}

// Writing a segment over the source would destroy it; nothing may be created.
// The reason names the segment that is the source.
TEST_F(SplitTest, RefusesSourceThatIsOneOfItsSegments) {
    const std::pair<std::function<std::string()>, const char*> cases[] = {
        {[&] { return dir / "data.002"; }, "data.002"},
        {[&] {
             fs::create_hard_link(dir.Path() / "data.002", dir.Path() / "data.bin");
             return dir / "data.bin";
         },
         "data.002"},
        {[&] {
             fs::create_symlink(dir.Path() / "data.002", dir.Path() / "data.bin");
             return dir / "data.bin";
         },
         "data.002"},
        {[&] {
             fs::create_symlink(dir.Path() / "data.002", dir.Path() / "link.003");
             fs::create_hard_link(dir.Path() / "data.002", dir.Path() / "link.bin");
             return dir / "link.003";
         },
         "link.003"},
    };
    for (const auto& [make, segment] : cases) {
        WriteFile(dir / "data.002", Pattern(30000));
        const std::string path = make();
        const auto before = Snapshot(dir.Path());
        EXPECT_EQ(Split(path, 12000), 4) << path;
        EXPECT_EQ(Snapshot(dir.Path()), before) << path;
        ExpectReason({dir / segment, 0, "is the source"});
        dir.Clear();
    }
}

// Another program puts something under a later segment's name while the split runs. A link to
// the source must not let the split empty it; a FIFO must not make it wait; a device must not
// swallow a segment. Each is refused when the segment is opened.
struct RaceCase : Row {
    std::function<void(const TempDir&)> act;
    ReasonAt reason;
    std::function<void(const TempDir&)> after = [](const TempDir&) {};
};

class SplitRaceTest : public SplitTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(SplitRaceTest, IsRefusedWhereTheSegmentIsOpened) {
    const auto& c = GetParam();
    const Bytes source = Pattern(48000);
    WriteFile(dir / "src.bin", source);
    ActAtPump racing(1, [&] { c.act(dir); });
    EXPECT_EQ(SplitIntoSegments(dir / "src.bin", 12000, progress, racing, count), 4) << c.what;
    EXPECT_EQ(count, CountNotSet);
    EXPECT_EQ(ReadFile(dir / "src.bin"), source);
    EXPECT_EQ(Concat(dir, "src", 1), Bytes(source.begin(), source.begin() + 12000));
    ExpectReason(c.reason.In(dir));
    c.after(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Races, SplitRaceTest,
    ::testing::Values(
        RaceCase{"hard link to the source",
                 [](auto& d) { fs::create_hard_link(d.Path() / "src.bin", d.Path() / "src.003"); },
                 {"src.003", 0, "open already"}},
        RaceCase{"symlink to the source",
                 [](auto& d) { fs::create_symlink(d.Path() / "src.bin", d.Path() / "src.002"); },
                 {"src.002", 0, SymbolicLink}},
        RaceCase{
            "FIFO", [](auto& d) { MakeFifo(d / "src.003"); }, {"src.003", 0, "not a regular file"}},
        RaceCase{"link to the null device",
                 [](auto& d) { fs::create_symlink("/dev/null", d.Path() / "src.002"); },
                 {"src.002", 0, SymbolicLink}},
        RaceCase{"hard link to another file",
                 NotesLinkedAs("src.003"),
                 {"src.003", 0, "another name"},
                 NotesKept}),
    RowNames());

TEST_F(SplitTest, SourceNamedLikeASegmentBeyondTheSetSplits) {
    WriteFile(dir / "data.002", Pattern(100));
    ASSERT_EQ(Split(dir / "data.002", 100), 0);
    EXPECT_EQ(ReadFile(dir / "data.001"), Pattern(100));
    EXPECT_EQ(ReadFile(dir / "data.002"), Pattern(100));
}

// The source shrinks under the split: never a short segment reported as success.
TEST_F(SplitTest, SourceShrinkingDuringSplitIsAFailure) {
    // Larger than the file services read at once, so the shrink is seen.
    const std::size_t length = 3u << 20;
    WriteFile(dir / "data.bin", Pattern(length));
    ActAtPump shrinking(3, [&] { EXPECT_EQ(::truncate((dir / "data.bin").c_str(), 5000), 0); });
    EXPECT_EQ(SplitIntoSegments(dir / "data.bin", 1 << 20, progress, shrinking, count), 4);
    EXPECT_EQ(count, CountNotSet);
    ExpectReason({dir / "data.bin", 0, "ended early"});
}

// Whatever file-service call fails, the split ends with 4, closes everything and keeps the
// source; once the fault is gone the same split succeeds. A failed reservation of space is
// only a hint, and that split succeeds.
TEST_F(SplitTest, EveryFailingCallEndsInFour) {
    const Bytes source = Pattern(30000);
    WriteFile(dir / "data.bin", source);
    // Counted on a split over its own earlier segments, as every split of the loop is: that
    // one makes the most calls (it empties each segment).
    ASSERT_EQ(Split(dir / "data.bin", 12000), 0);
    segcore::ResultCode code = 0;
    ForEveryCall(
        {.least = 11}, [&] { ASSERT_EQ(Split(dir / "data.bin", 12000), 0); },
        [&](long) { code = Split(dir / "data.bin", 12000); },
        [&](const FailedCall& call) {
            EXPECT_EQ(code, call.mustFail ? 4 : 0);
            if (call.mustFail) {
                ExpectReasonWithin(dir.Path(), EIO);
            }
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            EXPECT_EQ(ReadFile(dir / "data.bin"), source);
            ASSERT_EQ(Split(dir / "data.bin", 12000), 0);
            EXPECT_EQ(Concat(dir, "data", 3), source);
        });
}

// The largest source there is: one segment, and no percentage past 100.
TEST_F(SplitTest, LargestSourceSplitsIntoOneSegment) {
    // The segment is written out in full, so it needs 2 GiB of real space.
    if (fs::space(dir.Path()).available < (std::uintmax_t{4} << 30)) {
        GTEST_SKIP() << "less than 4 GiB free";
    }
    const std::string big = dir / "big.img";
    WriteFile(big, {});
    ASSERT_EQ(::truncate(big.c_str(), 2147483647), 0);
    ASSERT_EQ(Split(big, 2147483647), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fs::file_size(dir.Path() / "big.001"), 2147483647u);
    EXPECT_TRUE(Shell("cmp -s " + ShellQuoted(big) + " " + ShellQuoted(dir / "big.001")));
    ASSERT_FALSE(progress.seen.empty());
    EXPECT_EQ(*std::max_element(progress.seen.begin(), progress.seen.end()), 100);
    EXPECT_EQ(progress.seen.back(), 100);
}

} // namespace
