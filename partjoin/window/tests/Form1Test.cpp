#include "partcut/window/Form1.h"

#include "partjoin/window/Form1.h"
#include "segcore/FaultSeam.h"
#include "segcore/testing/TestFiles.h"
#include "segqt/testing/WindowChecks.h"
#include "segqt/testing/WindowTest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace segcore::testing;
using namespace segqt::testing;
namespace fs = std::filesystem;

const QString Success =
    QStringLiteral("The process completed successfully.\n%1 file segments were merged.");
const QString Failure = QStringLiteral("An error occured!");

class MergeWindowTest : public WindowTest<partjoin::Form1> {
protected:
    QLineEdit* Text1() { return Find<QLineEdit>("Text1"); }
    QString Code() { return Find<QLabel>("Label3")->text(); }
    void Merge(const std::string& path) {
        Text1()->setText(Name(path));
        Click("Command1");
    }
    // base.001 .. base.N of `length` bytes each, cut from one source; returns the source.
    Bytes MakeSet(const std::string& base, int segments, std::size_t length) {
        const Bytes source = Pattern(static_cast<std::size_t>(segments) * length,
                                     static_cast<std::uint32_t>(base.size()));
        for (int n = 1; n <= segments; ++n) {
            const auto from =
                source.begin() + static_cast<long>(static_cast<std::size_t>(n - 1) * length);
            WriteFile(dir / (base + SegmentSuffix(n)),
                      Bytes(from, from + static_cast<long>(length)));
        }
        return source;
    }
};

TEST_F(MergeWindowTest, IsAFixedToolWindowAtItsPlace) {
    ExpectToolWindow(form, "Kalvoro - Merge", QRect(159, 136, 257, 137));
}

TEST_F(MergeWindowTest, ControlsMatchTheLayout) {
    ExpectControls(form, {
                             {"Frame1", "QGroupBox", "Form1", "Files to merge", {7, 5, 242, 67}},
                             {"Label1", "QLabel", "Frame1", "Image Filename:", {8, 17, 0, 0}},
                             {"Text1", "QLineEdit", "Frame1", "", {90, 16, 141, 16}},
                             {"Command2", "QPushButton", "Frame1", "Browse...", {24, 37, 61, 19}},
                             {"Command1", "QPushButton", "Frame1", "Merge", {88, 37, 61, 19}},
                             {"Command4", "QPushButton", "Frame1", "Exit", {152, 37, 61, 19}},
                             {"Frame2", "QGroupBox", "Form1", "Status", {7, 76, 242, 51}},
                             {"ProgressBar1", "QProgressBar", "Frame2", "", {8, 18, 226, 13}},
                             {"Label2", "QLabel", "Frame2", "Error Code:", {7, 33, 0, 0}},
                             {"Label3", "QLabel", "Frame2", "", {65, 33, 0, 0}},
                         });
    auto* bar = Find<QProgressBar>(form, "ProgressBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
}

TEST_F(MergeWindowTest, FocusStartsInText1AndTabVisitsTheControlsInOrder) {
    EXPECT_EQ(FocusOrder(form), QStringList({"Text1", "Command2", "Command1", "Command4"}));
}

TEST_F(MergeWindowTest, LoadEmptiesTheBoxAndTheCode) {
    Text1()->setText("x");
    Find<QLabel>(form, "Label3")->setText("3");
    form.Form_Load();
    EXPECT_EQ(Text1()->text(), "");
    EXPECT_EQ(Code(), "");
}

TEST_F(MergeWindowTest, BrowsePutsTheChosenPathIntoText1AndCancelClearsIt) {
    dialog.FileName = "stale";
    dialog.answer = "/media/stick/film.001";
    Click("Command2");
    EXPECT_EQ(dialog.shownTitle, "Select file segment to merge");
    EXPECT_EQ(dialog.shownFileName, "");
    EXPECT_EQ(Text1()->text(), "/media/stick/film.001");
    dialog.answer.clear();
    Click("Command2");
    EXPECT_EQ(Text1()->text(), "");
}

TEST_F(MergeWindowTest, MergeShowsItsCodeAndMessage) {
    const Bytes source = MakeSet("film", 4, 5000);
    WriteFile(dir / "notes.txt", Pattern(3));
    const std::pair<std::string, const char*> cases[] = {
        {dir / "film.003", "0"},            // joined: four segments
        {dir / "film.001", "3"},            // film.src exists now
        {"", "1"},                          // an empty box
        {dir / "none.001", "1"},            // no such file
        {dir / "notes.txt", "2"},           // no notes.001
        {dir / std::string(300, 'n'), "4"}, // a name the system refuses
    };
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        messages.shown.clear();
        Merge(path);
        EXPECT_EQ(Code(), code);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Kalvoro Merge");
        EXPECT_EQ(messages.shown[0].text, std::string(code) == "0" ? Success.arg(4) : Failure);
    }
    EXPECT_EQ(ReadFile(dir / "film.src"), source);
    EXPECT_EQ(Find<QProgressBar>(form, "ProgressBar1")->value(), 100);
}

// "Merge" pressed while a merge runs, on the same set: the nested one finds base.src and shows
// 3, the first goes on to a whole base.src.
TEST_F(MergeWindowTest, NestedMergeOnTheSameSetShowsThreeAndTheFirstGoesOn) {
    const Bytes source = MakeSet("film", 3, 40000);
    Text1()->setText(Name(dir / "film.001"));
    QTimer::singleShot(0, [&] { Click("Command1"); });
    Click("Command1");

    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, Failure);
    EXPECT_EQ(messages.shown[1].text, Success.arg(3));
    EXPECT_EQ(Code(), "0");
    EXPECT_EQ(ReadFile(dir / "film.src"), source);
    EXPECT_FALSE(AnyFileNumberOpen());
}

// On another set the nested one cannot create its joined file as file 1 and fails; the first
// then fails at its next chunk.
TEST_F(MergeWindowTest, NestedMergeOnAnotherSetFailsAndSoDoesTheFirst) {
    MakeSet("film", 3, 40000);
    MakeSet("other", 2, 10);
    Text1()->setText(Name(dir / "film.001"));
    QStringList codes;
    QTimer::singleShot(0, [&] {
        Text1()->setText(Name(dir / "other.001"));
        Click("Command1");
        codes << Code();
    });
    Click("Command1");
    codes << Code();

    EXPECT_EQ(codes, QStringList({"4", "4"}));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, Failure);
    EXPECT_EQ(messages.shown[1].text, Failure);
    EXPECT_FALSE(fs::exists(dir.Path() / "other.src"));
    EXPECT_FALSE(AnyFileNumberOpen());
}

TEST_F(MergeWindowTest, ExitOrCloseDuringAMergeEndsItQuietly) {
    for (const char* how : {"Exit", "close box"}) {
        SCOPED_TRACE(how);
        TempDir here;
        const Bytes source = Pattern(120000);
        for (int n = 1; n <= 3; ++n) {
            const auto from = source.begin() + (n - 1) * 40000;
            WriteFile(here / ("film" + SegmentSuffix(n)), Bytes(from, from + 40000));
        }
        partjoin::Form1 window{dialog, messages};
        QSignalSpy closed(&window, &partjoin::Form1::Closed);
        window.show();
        Find<QLineEdit>(window, "Text1")->setText(Name(here / "film.002"));
        messages.shown.clear();
        QTimer::singleShot(0, [&] {
            if (std::string(how) == "Exit") {
                Find<QPushButton>(window, "Command4")->click();
            } else {
                window.close();
            }
        });
        Find<QPushButton>(window, "Command1")->click();

        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(AnyFileNumberOpen());
        const Bytes partial = ReadFile(here / "film.src");
        EXPECT_LT(partial.size(), source.size());
        EXPECT_TRUE(std::equal(partial.begin(), partial.end(), source.begin()));
    }
}

// The two programs together: a set cut by the splitter's window is joined by the merger's.
TEST_F(MergeWindowTest, JoinsWhatTheSplitterWindowCut) {
    const Bytes source = Pattern(1'000'003, 7);
    WriteFile(dir / "disk image.iso", source);
    partcut::Form1 splitter{dialog, messages};
    Find<QLineEdit>(splitter, "Text1")->setText(Name(dir / "disk image.iso"));
    Find<QLineEdit>(splitter, "Text2")->setText("65536");
    Find<QPushButton>(splitter, "Command1")->click();
    ASSERT_EQ(Find<QLabel>(splitter, "Label4")->text(), "0");

    Merge(dir / "disk image.007");
    EXPECT_EQ(Code(), "0");
    EXPECT_EQ(messages.shown.back().text, Success.arg(16));
    EXPECT_EQ(ReadFile(dir / "disk image.src"), source);
}

TEST_F(MergeWindowTest, DroppedFileFillsText1) {
    const std::pair<bool, std::function<std::unique_ptr<QMimeData>()>> cases[] = {
        {true, [] { return DraggedFiles({"file:///media/stick/film.001"}); }},
        {false, [] { return DraggedText("film.001"); }},
        {false,
         [] {
             return DraggedFiles({"file:///a.001", "file:///a.002"});
         }},
    };
    for (const auto& [taken, data] : cases) {
        for (QWidget* target : {static_cast<QWidget*>(Text1()), static_cast<QWidget*>(&form)}) {
            Text1()->setText("before");
            EXPECT_EQ(DragAndDrop(*target, *data()), taken);
            EXPECT_EQ(Text1()->text(), taken ? "/media/stick/film.001" : "before");
        }
    }
}

TEST_F(MergeWindowTest, BoxIsNamedForScreenReaders) {
    EXPECT_EQ(Find<QLabel>(form, "Label1")->buddy(), Text1());
    EXPECT_EQ(Text1()->accessibleName(), "Image Filename:");
    EXPECT_FALSE(Find<QProgressBar>(form, "ProgressBar1")->accessibleName().isEmpty());
    EXPECT_FALSE(Find<QLabel>(form, "Label3")->accessibleName().isEmpty());
}

TEST_F(MergeWindowTest, WorksWithTheKeyboardAlone) {
    const Bytes source = MakeSet("film", 4, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(QApplication::focusWidget(), Name(dir / "film.001"));
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "Command1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(Code(), "0");
    EXPECT_EQ(ReadFile(dir / "film.src"), source);
}

// Closed, or "Exit" pressed, inside any pump of a merge: no message, nothing open, the program
// told to end, the segments intact and base.src a prefix of the join.
TEST_F(MergeWindowTest, ClosingAtEveryPumpLeavesAPrefix) {
    const Bytes source = MakeSet("film", 3, 12500);
    const auto start = [&](partjoin::Form1& window) {
        fs::remove(dir.Path() / "film.src");
        Find<QLineEdit>(window, "Text1")->setText(Name(dir / "film.002"));
        Find<QPushButton>(window, "Command1")->click();
    };
    const int pumps = CountPumps(form, [&] { start(form); });
    ASSERT_EQ(Code(), "0");
    ASSERT_EQ(pumps, 15) << "two chunks and a closing pump for each of three segments";

    for (const bool exit : {false, true}) {
        for (int k = 1; k <= pumps; ++k) {
            SCOPED_TRACE((exit ? "Exit at pump " : "closed at pump ") + std::to_string(k));
            partjoin::Form1 window{dialog, messages};
            QSignalSpy closed(&window, &partjoin::Form1::Closed);
            AtPump(window, k, [&] {
                exit ? Find<QPushButton>(window, "Command4")->click() : void(window.close());
            });
            messages.shown.clear();
            start(window);

            EXPECT_EQ(closed.count(), 1);
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_FALSE(AnyFileNumberOpen());
            const Bytes partial = ReadFile(dir / "film.src");
            EXPECT_LE(partial.size(), source.size());
            EXPECT_TRUE(std::equal(partial.begin(), partial.end(), source.begin()));
            EXPECT_EQ(ListFolder(dir.Path()),
                      (std::vector<std::string>{"film.001", "film.002", "film.003", "film.src"}));
        }
    }
}

// Whichever file-service call fails, the window shows 4 and the error, and once the begun
// base.src is removed the next click works.
TEST_F(MergeWindowTest, AFailingFileCallShowsFourAndTheWindowGoesOn) {
    const Bytes source = MakeSet("film", 3, 12500);
    segcore::FaultSeam::Reset();
    Merge(dir / "film.001");
    ASSERT_EQ(Code(), "0");
    const long calls = segcore::FaultSeam::Calls();

    for (long k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        fs::remove(dir.Path() / "film.src");
        messages.shown.clear();
        segcore::FaultSeam::FailCall(k, EIO);
        Click("Command1");
        segcore::FaultSeam::Reset();
        EXPECT_EQ(Code(), "4");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, Failure);
        EXPECT_FALSE(AnyFileNumberOpen());
        fs::remove(dir.Path() / "film.src");
        Click("Command1");
        EXPECT_EQ(Code(), "0");
        EXPECT_EQ(ReadFile(dir / "film.src"), source);
    }
}

} // namespace
