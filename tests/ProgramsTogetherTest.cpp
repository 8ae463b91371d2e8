#include "partcut/Module1.h"
#include "partcut/window/Form1.h"
#include "partjoin/Module1.h"
#include "partjoin/window/Form1.h"
#include "segcore/testing/fixtures/RoutineTest.h"
#include "segcore/testing/fixtures/TestFiles.h"
#include "segqt/testing/FakeOpenFileDialog.h"
#include "segqt/testing/RecordingMessageBox.h"
#include "segqt/testing/TestPump.h"
#include "segqt/testing/WindowTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The two programs meet only on disk: what the splitter cuts, the merger joins.
namespace {

using namespace segcore::testing;
using namespace segqt::testing;
namespace fs = std::filesystem;

class TogetherTest : public RoutineTest {
protected:
    segcore::ResultCode Join(const std::string& path) {
        return partjoin::JoinSegments(path, progress, pump, count);
    }
};

TEST_F(TogetherTest, LeftoversOfALongerSplitAreTakenIn) {
    NullSink sink;
    std::int16_t written = 0;
    WriteFile(dir / "a.bin", Pattern(100, 1));
    ASSERT_EQ(partcut::SplitIntoSegments(dir / "a.bin", 10, sink, pump, written), 0);
    WriteFile(dir / "a.bin", Pattern(25, 2));
    ASSERT_EQ(partcut::SplitIntoSegments(dir / "a.bin", 10, sink, pump, written), 0);

    ASSERT_EQ(Join(dir / "a.bin"), 0);
    EXPECT_EQ(count, 10);
    // Segments 1 to 3 are the new ones; 4 to 10 hold the old source's bytes 30 to 99.
    Bytes expected = Pattern(25, 2);
    const Bytes old = Pattern(100, 1);
    expected.insert(expected.end(), old.begin() + 30, old.end());
    EXPECT_EQ(ReadFile(dir / "a.src"), expected);
}

// Split then join gives the source's bytes, for shapes chosen and drawn at random.
TEST_F(TogetherTest, RoundTripRestoresTheSource) {
    std::vector<std::pair<std::size_t, std::int32_t>> cases = {{0, 1},
                                                               {1, 1},
                                                               {999, 1},
                                                               {10000, 3000},
                                                               {12000, 12000},
                                                               {12001, 12000},
                                                               {3'000'000, 1 << 20},
                                                               {5000, 100000}};
    std::mt19937 random(20261222);
    for (int i = 0; i < 40; ++i) {
        const std::size_t length = random() % 3 == 0 ? random() % 50 : random() % 400'000;
        const std::int32_t size = std::array<std::int32_t, 4>{
            1, static_cast<std::int32_t>(length + 1 + random() % 9),
            static_cast<std::int32_t>(length / 999 + 1),
            static_cast<std::int32_t>(1 + random() % 70'000)}[random() % 4];
        cases.emplace_back(
            length, std::max<std::int32_t>(size, static_cast<std::int32_t>(length / 999 + 1)));
    }
    NullSink sink;
    for (const auto& [length, size] : cases) {
        const Bytes source = Pattern(length, static_cast<std::uint32_t>(length));
        WriteFile(dir / "src.dat", source);
        std::int16_t written = 0;
        ASSERT_EQ(partcut::SplitIntoSegments(dir / "src.dat", size, sink, pump, written), 0)
            << length << " at " << size;
        ASSERT_EQ(Join(dir / "src.001"), 0) << length << " at " << size;
        EXPECT_EQ(count, written);
        ASSERT_EQ(ReadFile(dir / "src.src"), source) << length << " at " << size;
        dir.Clear();
    }
}

// Names that are odd but legal: each set splits and joins back, or is refused with a code, and
// nothing else in the folder changes.
TEST_F(TogetherTest, HostileButLegalNamesRoundTripOrAreRefused) {
    std::string deep = dir.Path().string();
    while (deep.size() < 4000) {
        deep += "/" + std::string(200, 'd');
    }
    fs::create_directories(deep);
    const std::pair<std::string, std::string> cases[] = {
        // folder, file name
        {dir.Path().string(), "with space.tar.gz"},
        {dir.Path().string(), "-leading-dash.bin"},
        {dir.Path().string(), "new\nline.bin"},
        {dir.Path().string(), "bytes \xff\xfe\x80.bin"},
        {dir.Path().string(), std::string(251, 'x') + ".bin"},
        {dir.Path().string(), std::string(255, 'y')}, // its segment names are too long
        {deep, "deep.bin"},
    };
    NullSink sink;
    for (const auto& [folder, name] : cases) {
        SCOPED_TRACE(name.substr(0, 40));
        const std::string path = folder + "/" + name;
        const Bytes source = Pattern(30000, static_cast<std::uint32_t>(name.size()));
        WriteFile(path, source);
        WriteFile(folder + "/other.bin", Pattern(10, 5));
        WriteFile(folder + "/other.001", Pattern(10, 6));
        const auto before = Snapshot(folder);

        std::int16_t written = 0;
        const auto split = partcut::SplitIntoSegments(path, 12000, sink, pump, written);
        const auto join = split == 0 ? Join(path) : split;
        auto after = Snapshot(folder);
        if (split == 0) {
            EXPECT_EQ(join, 0);
            EXPECT_EQ(ReadFile(path.substr(0, path.find('.', folder.size())) + ".src"), source);
            for (auto it = after.begin(); it != after.end();) {
                it = before.count(it->first) ? std::next(it) : after.erase(it);
            }
        } else {
            EXPECT_EQ(split, 4);
        }
        EXPECT_EQ(after, before);
        for (const auto& entry : ListFolder(folder)) {
            if (!fs::is_directory(fs::path(folder) / entry)) {
                fs::remove(fs::path(folder) / entry);
            }
        }
    }
}

// The windows too: a set cut by the splitter's window is joined by the merger's.
TEST(WindowsTogetherTest, MergerJoinsWhatTheSplitterCut) {
    TempDir dir;
    FakeOpenFileDialog dialog;
    RecordingMessageBox messages;
    TestPump cutting;
    TestPump joining;
    const Bytes source = Pattern(1'000'003, 7);
    WriteFile(dir / "disk image.iso", source);
    partcut::Form1 splitter{dialog, messages, cutting};
    splitter.findChild<QLineEdit*>("Text1")->setText(Name(dir / "disk image.iso"));
    splitter.findChild<QLineEdit*>("Text2")->setText("65536");
    splitter.findChild<QPushButton*>("Command1")->click();
    ASSERT_EQ(splitter.findChild<QLabel*>("Label4")->text(), "0");

    partjoin::Form1 merger{dialog, messages, joining};
    merger.findChild<QLineEdit*>("Text1")->setText(Name(dir / "disk image.007"));
    merger.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(merger.findChild<QLabel*>("Label3")->text(), "0");
    EXPECT_EQ(messages.shown.back().text,
              "The process completed successfully.\n16 file segments were merged.");
    EXPECT_EQ(ReadFile(dir / "disk image.src"), source);
}

} // namespace
