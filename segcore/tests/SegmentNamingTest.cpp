#include "segcore/naming/SegmentNaming.h"

#include "segcore/report/RuntimeFailure.h"
#include "segcore/testing/fixtures/TableRows.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>

namespace {

using namespace segcore;

struct DecomposeCase {
    std::string path;
    std::string folder;
    std::string baseName;
};
// Printed by what it is (GoogleTest would print the bytes, padding too).
void PrintTo(const DecomposeCase& c, std::ostream* os) {
    *os << c.path;
}

class DecomposeTest : public ::testing::TestWithParam<DecomposeCase> {};

TEST_P(DecomposeTest, CutsFolderAndBaseName) {
    const auto& c = GetParam();
    const SegmentBase base = DecomposePath(c.path);
    EXPECT_EQ(base.Folder, c.folder);
    EXPECT_EQ(base.BaseName, c.baseName);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DecomposeTest,
    ::testing::Values(DecomposeCase{"/Data/report.final.doc", "/Data/", "report"},
                      DecomposeCase{"/Data/report.007", "/Data/", "report"},
                      DecomposeCase{"/x/archive", "/x/", "archive"},
                      DecomposeCase{"/x/.profile", "/x/", ""},
                      DecomposeCase{"/a.b/c", "/a.b/", "c"},
                      DecomposeCase{"rel/dir/name.tar.gz", "rel/dir/", "name"},
                      DecomposeCase{"/f", "/", "f"},
                      // A '/' among the last two characters is found before any earlier one.
                      DecomposeCase{"/x/y/", "/x/y/", ""}),
    [](const auto& info) { return segcore::testing::CaseName(info.param.path); });

TEST(DecomposePathTest, FailsWithoutFolderPart) {
    for (const std::string path : {"report.doc", "a", "/", ""}) {
        EXPECT_THROW(DecomposePath(path), RuntimeFailure) << path;
    }
}

TEST(SegmentFileNameTest, PadsIndexToThreeDigits) {
    const SegmentBase base{"/Data/", "report"};
    const std::pair<std::int16_t, const char*> cases[] = {
        {1, "/Data/report.001"},   {9, "/Data/report.009"},  {10, "/Data/report.010"},
        {12, "/Data/report.012"},  {99, "/Data/report.099"}, {100, "/Data/report.100"},
        {345, "/Data/report.345"}, {999, "/Data/report.999"}};
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(SegmentFileName(base, index), name);
    }
    EXPECT_EQ(SegmentFileName({"/x/", ""}, 1), "/x/.001");
}

TEST(SegmentFileNameTest, RefusesIndexOutsideSet) {
    for (const std::int16_t index : {0, -1, 1000}) {
        EXPECT_THROW(SegmentFileName({"/x/", "a"}, index), RuntimeFailure) << index;
    }
}

TEST(MergedFileNameTest, ExtensionOfSourceIsLost) {
    EXPECT_EQ(MergedFileName(DecomposePath("/Data/report.final.doc")), "/Data/report.src");
    EXPECT_EQ(MergedFileName(DecomposePath("/x/a.txt")), MergedFileName(DecomposePath("/x/a.doc")));
    EXPECT_EQ(SegmentFileName(DecomposePath("/x/a.txt"), 3),
              SegmentFileName(DecomposePath("/x/a.doc"), 3));
}

} // namespace
