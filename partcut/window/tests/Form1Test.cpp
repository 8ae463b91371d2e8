#include "partcut/window/Form1.h"

#include "segcore/testing/fixtures/FileBytes.h"
#include "segcore/testing/fixtures/FolderState.h"
#include "segcore/testing/fixtures/SegmentSets.h"
#include "segqt/testing/TestPump.h"
#include "segqt/testing/WindowTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace segcore::testing;
using namespace segqt::testing;
namespace fs = std::filesystem;

class SplitterWindowTest : public WindowTest<partcut::Form1> {
protected:
    static inline const QString Title = QStringLiteral("Kalvoro Splitter");
    static inline const QString Success =
        QStringLiteral("The process completed successfully.\nThe file was split to %1 segments.");

    QString Code() { return LabelText("Label4"); }
    void Split(const std::string& path, const QString& size) {
        Box("Text1")->setText(Name(path));
        Box("Text2")->setText(size);
        Click("Command1");
    }
};

struct SplitCase {
    const char* what;
    std::size_t length;
    const char* size;
    const char* code;
    int segments; // on success
};

TEST_F(SplitterWindowTest, SplitShowsItsCodeAndMessage) {
    // 10000 bytes at 3000 make three full segments and one of 1000; "2.5e3" reads as 2500 and
    // makes four full ones. 1000 bytes at size 1 would need 1000 segments, which is refused with
    // code 3.
    const SplitCase cases[] = {
        {"four segments", 10000, "3000", "0", 4},
        {"one segment", 10, "10", "0", 1},
        {"size read leniently", 10000, " 2.5e3 bytes", "0", 4},
        {"no size", 10, "", "2", 0},
        {"size a word", 10, "abc", "2", 0},
        {"negative size", 10, "-5", "2", 0},
        {"size past 32 bits", 10, "99999999999", "2", 0},
        {"too many segments", 1000, "1", "3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "film.mkv", Pattern(c.length));
        messages.shown.clear();
        Split(dir / "film.mkv", c.size);
        EXPECT_EQ(Code(), c.code);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, Title);
        EXPECT_EQ(messages.shown[0].text, c.segments ? Success.arg(c.segments) : ErrorMessage);
        // The source stays beside its segments, hence the 1; after a refusal it must be the
        // folder's sole entry.
        EXPECT_EQ(ListFolder(dir.Path()).size(), static_cast<std::size_t>(c.segments) + 1);
        // Emptied so that segments of one case are not in the way of the next.
        dir.Clear();
    }
}

TEST_F(SplitterWindowTest, FailuresShowTheirCode) {
    WriteFile(dir / "film.mkv", Pattern(100));
    // A folder holding the first segment's name keeps that file from being created, which gives
    // code 4.
    fs::create_directory(dir.Path() / "film.001");
    const std::pair<std::string, const char*> cases[] = {
        {"", "1"}, {dir / "none", "1"}, {dir / "film.mkv", "4"}};
    for (const auto& [path, code] : cases) {
        messages.shown.clear();
        Split(path, "50");
        EXPECT_EQ(Code(), code) << path;
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, ErrorMessage);
    }
    Box("Text1")->clear();
    Box("Text2")->clear();
    Click("Command1");
    EXPECT_EQ(Code(), "1") << "both boxes empty: the path is tested first";
    Box("Text2")->setText("99999999999");
    Click("Command1");
    EXPECT_EQ(Code(), "1") << "a size past 32 bits too";
}

// Unlike the size, the path keeps its leading blank and so names a file that does not exist.
TEST_F(SplitterWindowTest, PathIsTakenUntrimmed) {
    WriteFile(dir / "film.mkv", Pattern(100));
    std::string padded = dir / "film.mkv";
    padded.insert(0, 1, ' ');
    Split(padded, "50");
    EXPECT_EQ(Code(), "1");
}

TEST_F(SplitterWindowTest, ProgressBarFollowsTheSplit) {
    const Bytes source = Pattern(100000);
    WriteFile(dir / "film.mkv", source);
    auto* bar = Find<QProgressBar>("ProgressBar1");
    std::vector<int> seen;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { seen.push_back(v); });
    Split(dir / "film.mkv", "30000");
    EXPECT_EQ(Code(), "0");
    ASSERT_FALSE(seen.empty());
    // Progress may pause but must not step back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(bar->value(), 100);
    // Three segments of 30000 take the first 90000 bytes, so the fourth holds the last 10000.
    EXPECT_EQ(ReadFile(dir / "film.004"), Bytes(source.begin() + 90000, source.end()));
}

// "Split File" pressed while a split runs: the nested split fails, on the same source because
// it finds file 1 held, on one over 2 GiB before it opens any; the first fails at its next read
// as interrupted by it. Each says so in the user's words.
TEST_F(SplitterWindowTest, NestedSplitFailsAndSoDoesTheFirst) {
    struct Nested {
        const char* what;
        const char* source; // the nested split's
        const char* reason; // the nested split's, after "<source>"
    };
    const Nested rows[] = {
        {"the same source", "film.mkv", "' while another split is under way"},
        {"a source over 2 GiB", "big.mkv", "': the file is longer than 2147483647 bytes"}};
    const std::string source = dir / "film.mkv";
    WriteFile(source, Pattern(200000));
    WriteFile(dir / "big.mkv", {});
    ASSERT_EQ(::truncate((dir / "big.mkv").c_str(), off_t{1} << 31), 0);
    const std::string me = program_invocation_short_name;
    for (const Nested& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string nested = dir / row.source;
        const std::string opening =
            row.source == std::string("film.mkv") ? "cannot start a split of '" : "cannot use '";
        messages.shown.clear();
        // A window of its own, whose first pump is the first run's: the press is not left to
        // the pump's interval.
        partcut::Form1* window = nullptr;
        TestPump nesting(1, [&] {
            Find<QLineEdit>(*window, "Text1")->setText(Name(nested));
            Button(*window, "Command1")->click();
            Find<QLineEdit>(*window, "Text1")->setText(Name(source));
        });
        partcut::Form1 shown{dialog, messages, nesting};
        window = &shown;
        Find<QLineEdit>(shown, "Text1")->setText(Name(source));
        Find<QLineEdit>(shown, "Text2")->setText("50000");
        testing::internal::CaptureStderr();
        Button(shown, "Command1")->click();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  me + ": " + opening + nested + row.reason + "\n" + me +
                      ": the split was interrupted by another split of '" + nested + "'\n");

        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[0].text, ErrorMessage);
        EXPECT_EQ(messages.shown[1].text, ErrorMessage);
        EXPECT_EQ(Find<QLabel>(shown, "Label4")->text(), "4");
        EXPECT_FALSE(AnyFileNumberOpen());
        EXPECT_EQ(ReadFile(dir / "film.mkv"), Pattern(200000));

        messages.shown.clear();
        Button(shown, "Command1")->click();
        EXPECT_EQ(Find<QLabel>(shown, "Label4")->text(), "0") << "the window goes on working";
    }
}

} // namespace
