#include "partjoin/Module1.h"
#include "segcore/testing/fixtures/ActAtPump.h"
#include "segcore/testing/fixtures/CleanRunPumps.h"
#include "segcore/testing/fixtures/RoutineTest.h"
#include "segcore/testing/fixtures/TableRows.h"
#include "segcore/testing/fixtures/TestFiles.h"
#include "segcore/testing/seam/FailingEveryCall.h"
#include "segcore/testing/seam/FaultSeam.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace segcore::testing;
namespace fs = std::filesystem;
using partjoin::JoinSegments;

class JoinTest : public RoutineTest {
protected:
    segcore::ResultCode Join(const std::string& path) {
        return JoinSegments(path, progress, pump, count);
    }
};

// Codes 1 to 3 are decided before anything is opened: the folder stays as it was; so are the
// failures found on the way there, and each names the chosen path.
struct RefusalCase : Row {
    std::function<std::string(const TempDir&)> prepare; // returns the chosen path
    segcore::ResultCode code;
    int error = 0;
    const char* text = nullptr;
};

class JoinRefusalTest : public JoinTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JoinRefusalTest, LeavesFolderUntouched) {
    const auto& c = GetParam();
    const std::string path = c.prepare(dir);
    const auto before = Snapshot(dir.Path());

    EXPECT_EQ(Join(path), c.code) << c.what;
    EXPECT_EQ(count, CountNotSet);
    EXPECT_EQ(Snapshot(dir.Path()), before);
    EXPECT_TRUE(progress.seen.empty());
    if (c.code == 4) {
        ExpectReason({path, c.error, c.text});
    }
}

void Touch(const TempDir& d, const std::string& name, std::size_t length = 10) {
    WriteFile(d / name, Pattern(length, static_cast<std::uint32_t>(name.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, JoinRefusalTest,
    ::testing::Values(RefusalCase{"empty path", [](auto&) { return std::string(); }, 1},
                      RefusalCase{"missing file", [](auto& d) { return d / "none.001"; }, 1},
                      RefusalCase{"a folder",
                                  [](auto& d) {
                                      fs::create_directory(d.Path() / "x.001");
                                      return d / "x.001";
                                  },
                                  1},
                      RefusalCase{"lone file",
                                  [](auto& d) {
                                      Touch(d, "notes.txt");
                                      return d / "notes.txt";
                                  },
                                  2},
                      RefusalCase{"first segment missing",
                                  [](auto& d) {
                                      Touch(d, "x.002");
                                      Touch(d, "x.003");
                                      return d / "x.002";
                                  },
                                  2},
                      RefusalCase{"first segment is a folder",
                                  [](auto& d) {
                                      fs::create_directory(d.Path() / "x.001");
                                      Touch(d, "x.002");
                                      return d / "x.002";
                                  },
                                  2},
                      RefusalCase{"joined file exists",
                                  [](auto& d) {
                                      Touch(d, "x.001");
                                      Touch(d, "x.src", 3);
                                      return d / "x.001";
                                  },
                                  3},
                      RefusalCase{"joined file is a dangling symlink",
                                  [](auto& d) {
                                      Touch(d, "x.001");
                                      fs::create_symlink(d.Path() / "target", d.Path() / "x.src");
                                      return d / "x.001";
                                  },
                                  3},
                      RefusalCase{"joined file is a folder",
                                  [](auto& d) {
                                      Touch(d, "x.001");
                                      fs::create_directory(d.Path() / "x.src");
                                      return d / "x.001";
                                  },
                                  3},
                      RefusalCase{"total past 2 GiB",
                                  [](auto& d) {
                                      for (const char* name : {"x.001", "x.002"}) {
                                          Touch(d, name);
                                          EXPECT_EQ(::truncate((d / name).c_str(), 1 << 30), 0);
                                      }
                                      return d / "x.001";
                                  },
                                  4, 0, "more than 2147483647 bytes"},
                      RefusalCase{"malformed path",
                                  [](auto& d) { return d / std::string(300, 'n'); }, 4,
                                  ENAMETOOLONG}),
    RowNames());

TEST_F(JoinTest, BareNameWithoutFolderIsAFailure) {
    Touch(dir, "bare.001");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.Path());
    EXPECT_EQ(Join("bare.001"), 4);
    ExpectReason({"bare.001", 0, "no folder part"});
    fs::current_path(cwd);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"bare.001"});
}

// Which set is joined, and from which chosen file.
struct SetCase : Row {
    std::vector<std::size_t> lengths; // of base.001, base.002, ...
    std::vector<int> missing;         // indexes removed again before the join
    const char* chosen;
    std::int16_t joined;
};

class JoinSetTest : public JoinTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(JoinSetTest, JoinsConsecutiveSegmentsFromTheFirst) {
    const auto& c = GetParam();
    std::vector<Bytes> parts;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        parts.push_back(Pattern(c.lengths[i], static_cast<std::uint32_t>(i + 1)));
    }
    MakeSet(dir, "photo", parts);
    for (int n : c.missing) {
        fs::remove(dir.Path() / ("photo" + SegmentSuffix(n)));
    }
    WriteFile(dir / "photo.jpg", Pattern(5, 99));

    ASSERT_EQ(Join(dir / c.chosen), 0) << c.what;
    EXPECT_EQ(count, c.joined);
    parts.resize(static_cast<std::size_t>(c.joined));
    EXPECT_EQ(ReadFile(dir / "photo.src"), Concat(parts));
    EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
    if (Concat(parts).empty()) {
        EXPECT_TRUE(progress.seen.empty());
    } else {
        EXPECT_EQ(progress.seen.back(), 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, JoinSetTest,
    ::testing::Values(SetCase{"fifteen", std::vector<std::size_t>(15, 1000), {}, "photo.001", 15},
                      SetCase{"gap at 003", {30, 30, 30, 30}, {3}, "photo.002", 2},
                      SetCase{"chosen from 004", {100, 100, 100, 100, 7}, {}, "photo.004", 5},
                      SetCase{"chosen by source name", {12001, 12000, 5}, {}, "photo.jpg", 3},
                      SetCase{"all empty", {0, 0, 0}, {}, "photo.001", 3},
                      SetCase{"empty among full", {10, 0, 10}, {}, "photo.003", 3},
                      SetCase{
                          "999 segments", std::vector<std::size_t>(999, 3), {}, "photo.500", 999}),
    RowNames());

TEST_F(JoinTest, ThousandthSegmentIsIgnored) {
    MakeSet(dir, "a", std::vector<Bytes>(999, Pattern(2)));
    WriteFile(dir / "a.1000", Pattern(50));
    ASSERT_EQ(Join(dir / "a.001"), 0);
    EXPECT_EQ(count, 999);
    EXPECT_EQ(fs::file_size(dir.Path() / "a.src"), 999u * 2);
}

TEST_F(JoinTest, JoinsACoreutilsSplitLikeCat) {
    WriteFile(dir / "big.iso", Pattern(1'234'567));
    for (const int size : {4096, 100'000, 1 << 20}) {
        ASSERT_TRUE(Shell(
            "cd " + ShellQuoted(dir.Path().string()) + " && split -b " + std::to_string(size) +
            " -a 3 --numeric-suffixes=1 big.iso big. && cat big.[0-9][0-9][0-9] > cat.out"));
        ASSERT_EQ(Join(dir / "big.001"), 0) << size;
        EXPECT_EQ(ReadFile(dir / "big.src"), ReadFile(dir / "cat.out")) << size;
        EXPECT_EQ(ReadFile(dir / "big.src"), Pattern(1'234'567)) << size;
        ASSERT_TRUE(
            Shell("cd " + ShellQuoted(dir.Path().string()) + " && rm big.[0-9]* big.src cat.out"));
    }
}

// The set changes between counting and joining, or another program changes the joined file
// while it is written: never a success with other bytes, and never a wait for a FIFO's other
// end. The change comes at pump `at` of those a clean join of the same set makes, a set of
// three segments of `length` bytes; the reason names the file changed and how.
struct ChangeCase : Row {
    std::function<void(const TempDir&)> change;
    ReasonAt reason;
    std::function<int(const CleanRunPumps&)> at = [](const CleanRunPumps&) { return 1; };
    std::size_t length = 20000;
};

class JoinChangeTest : public JoinTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(JoinChangeTest, ReturnsFour) {
    const auto& c = GetParam();
    const Bytes joined =
        MakeSet(dir, "s", {Pattern(c.length, 1), Pattern(c.length, 2), Pattern(c.length, 3)});
    const CleanRunPumps clean = CountPumps([&](segcore::ProgressSink& sink, segcore::EventPump& p) {
        ASSERT_EQ(JoinSegments(dir / "s.001", sink, p, count), 0);
    });
    ASSERT_GT(clean.lastChunk, 0);
    fs::remove(dir.Path() / "s.src");
    count = CountNotSet;
    ActAtPump changing(c.at(clean), [&] { c.change(dir); });
    EXPECT_EQ(JoinSegments(dir / "s.001", progress, changing, count), 4) << c.what;
    ASSERT_GE(changing.Calls(), c.at(clean)) << "the change came";
    EXPECT_EQ(count, CountNotSet);
    ExpectReason(c.reason.In(dir));
}

// Large enough that the joined file is written out while the join runs.
constexpr std::size_t LargeSegment = 300000;

// Another program cuts the joined file short, or puts another file under its name.
void CutJoinedShort(const TempDir& d) {
    ASSERT_EQ(::truncate((d / "s.src").c_str(), 1000), 0);
}
void PutAnotherFileAtJoined(const TempDir& d) {
    WriteFile(d / "other", Pattern(100, 7));
    fs::rename(d.Path() / "other", d.Path() / "s.src");
}

// Puts `make` in the place of segment 2.
std::function<void(const TempDir&)> Replace(std::function<void(const fs::path&)> make) {
    return [make](const TempDir& d) {
        fs::remove(d.Path() / "s.002");
        make(d.Path() / "s.002");
    };
}

INSTANTIATE_TEST_SUITE_P(
    Changes, JoinChangeTest,
    ::testing::Values(
        ChangeCase{
            "segment removed", [](auto& d) { fs::remove(d.Path() / "s.002"); }, {"s.002", ENOENT}},
        ChangeCase{"segment grew",
                   [](auto& d) { WriteFile(d / "s.003", Pattern(20001, 3)); },
                   {"s.003", 0, "length changed"}},
        ChangeCase{"last segment shrank",
                   [](auto& d) { WriteFile(d / "s.003", Pattern(19999, 3)); },
                   {"s.003", 0, "length changed"}},
        ChangeCase{"segment became a FIFO",
                   Replace([](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }),
                   {"s.002", 0, "not a regular file"}},
        ChangeCase{"segment became a link to a device",
                   Replace([](const fs::path& p) { fs::create_symlink("/dev/zero", p); }),
                   {"s.002", 0, "not a regular file"}},
        ChangeCase{
            "segment became a link to the joined file",
            Replace([](const fs::path& p) { fs::create_hard_link(p.parent_path() / "s.src", p); }),
            {"s.002", 0, "open already"}},
        ChangeCase{"joined file cut short while written",
                   CutJoinedShort,
                   {"s.src", 0, "changed the file's length"},
                   &CleanRunPumps::HalfWay,
                   LargeSegment},
        ChangeCase{"joined file cut short after the last chunk",
                   CutJoinedShort,
                   {"s.src", 0, "changed the file's length"},
                   &CleanRunPumps::AfterLastChunk,
                   LargeSegment},
        ChangeCase{"another file put at the joined name while written",
                   PutAnotherFileAtJoined,
                   {"s.src", 0, "another file under its name"},
                   &CleanRunPumps::HalfWay,
                   LargeSegment},
        ChangeCase{"another file put at the joined name after the last chunk",
                   PutAnotherFileAtJoined,
                   {"s.src", 0, "another file under its name"},
                   &CleanRunPumps::AfterLastChunk,
                   LargeSegment}),
    RowNames());

// Whatever file-service call fails: 4, everything closed, the segments intact, base.src absent
// until the call that creates it and a prefix of the join from then on; once base.src is removed
// the same join succeeds.
TEST_F(JoinTest, EveryFailingCallEndsInFour) {
    const Bytes joined = MakeSet(dir, "s", {Pattern(20000, 1), Pattern(7, 2), Pattern(13000, 3)});
    for (const int error : {EIO, ENOSPC}) {
        bool created = false;
        segcore::ResultCode code = 0;
        ForEveryCall(
            {.error = error, .least = 11},
            [&] {
                fs::remove(dir.Path() / "s.src");
                ASSERT_EQ(Join(dir / "s.002"), 0);
            },
            [&](long) {
                fs::remove(dir.Path() / "s.src");
                code = Join(dir / "s.002");
            },
            [&](const FailedCall& call) {
                EXPECT_EQ(code, call.mustFail ? 4 : 0);
                if (call.mustFail) {
                    ExpectReasonWithin(dir.Path(), error);
                }
                EXPECT_EQ(OpenDescriptorCount(), descriptors);
                EXPECT_EQ(Concat(dir, "s", 3), joined);
                const bool exists = fs::exists(dir.Path() / "s.src");
                EXPECT_TRUE(exists || !created) << "a failure after the create must leave base.src";
                created = exists;
                if (exists) {
                    const Bytes partial = ReadFile(dir / "s.src");
                    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), joined.begin()));
                    EXPECT_EQ(Join(dir / "s.002"), 3) << "a begun join is not overwritten";
                    fs::remove(dir.Path() / "s.src");
                }
                EXPECT_EQ(Join(dir / "s.002"), 0);
                EXPECT_EQ(ReadFile(dir / "s.src"), joined);
            });
        EXPECT_TRUE(created) << "late failures happen after base.src was created";
    }
}

// What only an ordinary user meets: a folder it may not write, a segment it may not read.
TEST_F(JoinTest, DeniedAccessGivesFour) {
    const std::tuple<const char*, fs::perms, const char*> cases[] = {
        {"", fs::perms::owner_read | fs::perms::owner_exec, "s.src"}, // the folder
        {"s.002", fs::perms::none, "s.002"},
    };
    for (const auto& [name, allowed, named] : cases) {
        SCOPED_TRACE(name);
        const Bytes joined = MakeSet(dir, "s", {Pattern(100, 1), Pattern(100, 2)});
        Deny(dir.Path() / name, allowed);
        if (IsSkipped()) {
            return;
        }
        EXPECT_EQ(Join(dir / "s.001"), 4);
        ExpectReason({dir / named, EACCES});
        RestorePermissions(dir);
        EXPECT_EQ(Concat(dir, "s", 2), joined);
        fs::remove(dir.Path() / "s.src");
    }
    EXPECT_EQ(count, CountNotSet);
}

TEST_F(JoinTest, FullDiskIsAFailure) {
    const fs::path small = dir.Path() / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "needs root, to mount a small tmpfs (" << std::strerror(errno) << ")";
    }
    const std::string base = (small / "s").string();
    for (int n = 1; n <= 2; ++n) {
        WriteFile(base + SegmentSuffix(n), Pattern(24 * 1024, static_cast<std::uint32_t>(n)));
    }
    const Bytes first = ReadFile(base + ".001");
    EXPECT_EQ(Join(base + ".001"), 4);
    ExpectReason({base + ".src", ENOSPC});
    EXPECT_EQ(ReadFile(base + ".001"), first);
    EXPECT_EQ(ReadFile(base + ".002"), Pattern(24 * 1024, 2));
    EXPECT_EQ(::umount(small.c_str()), 0);
}

} // namespace
