#include "partcut/window/Form1.h"

#include "segcore/testing/FaultSeam.h"
#include "segcore/testing/FileBytes.h"
#include "segcore/testing/FolderState.h"
#include "segcore/testing/RoutineTest.h"
#include "segcore/testing/SegmentSets.h"
#include "segqt/testing/WindowTest.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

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
        EXPECT_EQ(ListFolder(dir.Path()).size(), static_cast<std::size_t>(c.segments) + 1);
        dir.Clear();
    }
}

TEST_F(SplitterWindowTest, FailuresShowTheirCode) {
    WriteFile(dir / "film.mkv", Pattern(100));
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
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(ReadFile(dir / "film.004"), Bytes(source.begin() + 90000, source.end()));
}

// "Split File" pressed while a split runs: the nested split finds file 1 held and fails, and
// the first fails at its next read.
TEST_F(SplitterWindowTest, NestedSplitFailsAndSoDoesTheFirst) {
    WriteFile(dir / "film.mkv", Pattern(200000));
    Box("Text1")->setText(Name(dir / "film.mkv"));
    Box("Text2")->setText("50000");
    QTimer::singleShot(0, [&] { Click("Command1"); });
    Click("Command1");

    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, ErrorMessage);
    EXPECT_EQ(messages.shown[1].text, ErrorMessage);
    EXPECT_EQ(Code(), "4");
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(ReadFile(dir / "film.mkv"), Pattern(200000));

    messages.shown.clear();
    Click("Command1");
    EXPECT_EQ(Code(), "0") << "the window goes on working";
}

// "Split File" pressed again once the first split has moved its last chunk, at every pump from
// the one right after it to the very last: the nested split finds file 1 held and fails; the
// first, with nothing left to move, ends as it would have, with 0 and its segment count, and
// every segment flushed although the nested close-all closed its files. A flush that fails
// after the nested close-all still reaches the first as 4, with its reason.
TEST_F(SplitterWindowTest, NestedSplitAfterTheLastChunkLetsTheFirstEndAsItWouldHave) {
    const Bytes source = Pattern(200000);
    WriteFile(dir / "film.mkv", source);
    // Each file's flush is counted as it is handed over (to the kernel's queue, or made).
    const bool queued = segcore::FaultSeam::FlushQueueGranted();
    const auto flushKind =
        queued ? segcore::SystemCall::FlushSubmit : segcore::SystemCall::Fdatasync;
    const long flushes = queued ? 4 + 1 : 4; // the segments, and their folder's once
    int lastChunk = 0;
    auto* bar = Find<QProgressBar>("ProgressBar1");
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        if (v == 100) {
            lastChunk = pump.Calls(); // the pump right after the last chunk came first
        }
    });
    Split(dir / "film.mkv", "50000");
    ASSERT_EQ(Code(), "0");
    const int pumps = pump.Calls();
    ASSERT_GT(lastChunk, 0);
    ASSERT_GT(pumps, lastChunk);

    for (int k = lastChunk; k <= pumps; ++k) {
        for (const bool failing : {false, true}) {
            if (failing && k != lastChunk) {
                continue; // only before the last close is a flush still to come
            }
            SCOPED_TRACE("nested at pump " + std::to_string(k) +
                         (failing ? ", a flush fails" : ""));
            partcut::Form1* window = nullptr;
            TestPump nesting(k, [&] { Find<QPushButton>(*window, "Command1")->click(); });
            partcut::Form1 shown{dialog, messages, nesting};
            window = &shown;
            Find<QLineEdit>(shown, "Text1")->setText(Name(dir / "film.mkv"));
            Find<QLineEdit>(shown, "Text2")->setText("50000");
            messages.shown.clear();
            if (failing) {
                segcore::FaultSeam::FailCall(1, EIO,
                                             queued ? segcore::SystemCall::FlushDone
                                                    : segcore::SystemCall::Fdatasync);
            } else {
                segcore::FaultSeam::FailCall(0, 0, flushKind);
            }
            QTest::mouseClick(Find<QPushButton>(shown, "Command1"), Qt::LeftButton);
            const long counted = segcore::FaultSeam::Calls();
            segcore::FaultSeam::Reset();

            ASSERT_EQ(messages.shown.size(), 2u);
            EXPECT_EQ(messages.shown[0].text, ErrorMessage) << "the nested split";
            EXPECT_EQ(messages.shown[1].text, failing ? ErrorMessage : Success.arg(4));
            EXPECT_EQ(Find<QLabel>(shown, "Label4")->text(), failing ? "4" : "0");
            if (failing) {
                ExpectReasonWithin(dir.Path(), EIO); // a segment's flush or its folder's
            } else {
                EXPECT_EQ(counted, flushes) << "every segment flushed";
            }
            EXPECT_FALSE(AnyFileNumberOpen());
            EXPECT_EQ(ReadFile(dir / "film.mkv"), source);
            EXPECT_EQ(Concat(dir, "film", 4), source);
        }
    }
}

} // namespace
