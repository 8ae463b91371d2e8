#include "partcut/window/Form1.h"

#include "segcore/FaultSeam.h"
#include "segcore/testing/TestFiles.h"
#include "segqt/testing/WindowChecks.h"
#include "segqt/testing/WindowTest.h"

#include <QApplication>
#include <QGroupBox>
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
    QStringLiteral("The process completed successfully.\nThe file was split to %1 segments.");
const QString Failure = QStringLiteral("An error occured!");
const QString Title = QStringLiteral("Kalvoro Splitter");

class SplitterWindowTest : public WindowTest<partcut::Form1> {
protected:
    QLineEdit* Text1() { return Find<QLineEdit>("Text1"); }
    QLineEdit* Text2() { return Find<QLineEdit>("Text2"); }
    QString Code() { return Find<QLabel>("Label4")->text(); }
    void Split(const std::string& path, const QString& size) {
        Text1()->setText(Name(path));
        Text2()->setText(size);
        Click("Command1");
    }
};

TEST_F(SplitterWindowTest, IsAFixedToolWindowAtItsPlace) {
    ExpectToolWindow(form, "Kalvoro - Splitter", QRect(159, 136, 257, 151));
}

TEST_F(SplitterWindowTest, ControlsMatchTheLayout) {
    ExpectControls(form, {
                             {"Frame1", "QGroupBox", "Form1", "Kalvoro Setup", {8, 5, 242, 81}},
                             {"Label1", "QLabel", "Frame1", "Filename:", {8, 17, 0, 0}},
                             {"Text1", "QLineEdit", "Frame1", "", {56, 15, 175, 16}},
                             {"Label2", "QLabel", "Frame1", "Segment:", {8, 35, 0, 0}},
                             {"Text2", "QLineEdit", "Frame1", "", {56, 34, 175, 16}},
                             {"Command2", "QPushButton", "Frame1", "Browse...", {26, 55, 61, 19}},
                             {"Command1", "QPushButton", "Frame1", "Split File", {89, 55, 61, 19}},
                             {"Command3", "QPushButton", "Frame1", "Exit", {153, 55, 61, 19}},
                             {"Frame3", "QGroupBox", "Form1", "Status", {8, 93, 242, 51}},
                             {"ProgressBar1", "QProgressBar", "Frame3", "", {8, 15, 226, 13}},
                             {"Label3", "QLabel", "Frame3", "Error Code:", {7, 30, 0, 0}},
                             {"Label4", "QLabel", "Frame3", "", {63, 30, 0, 0}},
                         });
    auto* bar = Find<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
}

TEST_F(SplitterWindowTest, FocusStartsInText1AndTabVisitsTheControlsInOrder) {
    EXPECT_EQ(FocusOrder(form),
              QStringList({"Text1", "Text2", "Command2", "Command1", "Command3"}));
}

TEST_F(SplitterWindowTest, LoadEmptiesTheBoxesAndTheCode) {
    Text1()->setText("x");
    Text2()->setText("y");
    Find<QLabel>("Label4")->setText("3");
    form.Form_Load();
    EXPECT_EQ(Text1()->text(), "");
    EXPECT_EQ(Text2()->text(), "");
    EXPECT_EQ(Code(), "");
}

TEST_F(SplitterWindowTest, BrowsePutsTheChosenPathIntoText1AndCancelClearsIt) {
    Text1()->setText("old");
    dialog.FileName = "stale";
    dialog.answer = "/home/me/film.mkv";
    Click("Command2");
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.shownTitle, "Open Source File");
    EXPECT_EQ(dialog.shownFileName, "");
    EXPECT_EQ(Text1()->text(), "/home/me/film.mkv");

    dialog.answer.clear();
    Click("Command2");
    EXPECT_EQ(Text1()->text(), "");
}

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
        EXPECT_EQ(messages.shown[0].text, c.segments ? Success.arg(c.segments) : Failure);
        EXPECT_EQ(ListFolder(dir.Path()).size(), static_cast<std::size_t>(c.segments) + 1);
        for (const auto& name : ListFolder(dir.Path())) {
            fs::remove(dir.Path() / name);
        }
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
        EXPECT_EQ(messages.shown[0].text, Failure);
    }
    Text1()->clear();
    Text2()->clear();
    Click("Command1");
    EXPECT_EQ(Code(), "1") << "both boxes empty: the path is tested first";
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
    Text1()->setText(Name(dir / "film.mkv"));
    Text2()->setText("50000");
    QTimer::singleShot(0, [&] { Click("Command1"); });
    Click("Command1");

    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, Failure);
    EXPECT_EQ(messages.shown[1].text, Failure);
    EXPECT_EQ(Code(), "4");
    EXPECT_FALSE(AnyFileNumberOpen());
    EXPECT_EQ(ReadFile(dir / "film.mkv"), Pattern(200000));

    messages.shown.clear();
    Click("Command1");
    EXPECT_EQ(Code(), "0") << "the window goes on working";
}

TEST_F(SplitterWindowTest, ClosingDuringASplitStopsItQuietly) {
    for (const char* how : {"close box", "Exit"}) {
        SCOPED_TRACE(how);
        TempDir here;
        WriteFile(here / "film.mkv", Pattern(200000));
        partcut::Form1 window{dialog, messages};
        QSignalSpy closed(&window, &partcut::Form1::Closed);
        window.show();
        window.findChild<QLineEdit*>("Text1")->setText(Name(here / "film.mkv"));
        window.findChild<QLineEdit*>("Text2")->setText("50000");
        messages.shown.clear();
        QTimer::singleShot(0, [&] {
            if (std::string(how) == "Exit") {
                window.findChild<QPushButton*>("Command3")->click();
            } else {
                window.close();
            }
        });
        window.findChild<QPushButton*>("Command1")->click();

        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(AnyFileNumberOpen());
        EXPECT_EQ(ReadFile(here / "film.mkv"), Pattern(200000));
        const Bytes begun = ReadFile(here / "film.001");
        EXPECT_LT(begun.size(), 50000u) << "stopped within the first segment";
        EXPECT_TRUE(std::equal(begun.begin(), begun.end(), Pattern(200000).begin()));
    }
}

struct DropCase {
    const char* what;
    const char* target; // objectName, or "Form1" for the window itself
    std::function<std::unique_ptr<QMimeData>()> data;
    bool taken;
};

// A file dropped from a file manager puts its local path into Text1; nothing else changes a box.
TEST_F(SplitterWindowTest, DroppedFileFillsText1) {
    const DropCase cases[] = {
        {"file on Text1", "Text1", [] { return DraggedFiles({"file:///home/me/a%20film.mkv"}); },
         true},
        {"file on Text2", "Text2", [] { return DraggedFiles({"file:///home/me/a%20film.mkv"}); },
         true},
        {"file on the window", "Form1",
         [] { return DraggedFiles({"file:///home/me/a%20film.mkv"}); }, true},
        {"text", "Text1", [] { return DraggedText("/etc/passwd"); }, false},
        {"two files", "Text1",
         [] {
             return DraggedFiles({"file:///a", "file:///b"});
         },
         false},
        {"remote file", "Form1", [] { return DraggedFiles({"https://example.org/a.mkv"}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Text1()->setText("before");
        Text2()->setText("1000");
        QWidget* target = std::string(c.target) == "Form1" ? &form : Find<QWidget>(c.target);
        EXPECT_EQ(DragAndDrop(*target, *c.data()), c.taken);
        EXPECT_EQ(Text1()->text(), c.taken ? "/home/me/a film.mkv" : "before");
        EXPECT_EQ(Text2()->text(), "1000");
    }
}

TEST_F(SplitterWindowTest, BoxesAreNamedForScreenReaders) {
    EXPECT_EQ(Find<QLabel>("Label1")->buddy(), Text1());
    EXPECT_EQ(Find<QLabel>("Label2")->buddy(), Text2());
    EXPECT_EQ(Text1()->accessibleName(), "Filename:");
    EXPECT_EQ(Text2()->accessibleName(), "Segment:");
    EXPECT_FALSE(Find<QProgressBar>("ProgressBar1")->accessibleName().isEmpty());
    EXPECT_FALSE(Find<QLabel>("Label4")->accessibleName().isEmpty());
}

TEST_F(SplitterWindowTest, WorksWithTheKeyboardAlone) {
    WriteFile(dir / "film.mkv", Pattern(10000));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(QApplication::focusWidget(), Name(dir / "film.mkv"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "3000");
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "Command1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(Code(), "0");
    EXPECT_EQ(messages.shown.back().text, Success.arg(4));
}

// Closed, or "Exit" pressed, inside any pump of a split: no message, nothing open, the program
// told to end, and on disk segments from .001 up that hold a prefix of the source.
TEST_F(SplitterWindowTest, ClosingAtEveryPumpLeavesAPrefix) {
    const Bytes source = Pattern(25000);
    const auto start = [&](partcut::Form1& window, const TempDir& where) {
        WriteFile(where / "film.mkv", source);
        window.findChild<QLineEdit*>("Text1")->setText(Name(where / "film.mkv"));
        window.findChild<QLineEdit*>("Text2")->setText("12000");
        window.findChild<QPushButton*>("Command1")->click();
    };
    const int pumps = CountPumps(form, [&] { start(form, dir); });
    ASSERT_EQ(Code(), "0");
    ASSERT_EQ(pumps, 11) << "four chunks, and a closing pump for each of three segments";

    for (const bool exit : {false, true}) {
        for (int k = 1; k <= pumps; ++k) {
            SCOPED_TRACE((exit ? "Exit at pump " : "closed at pump ") + std::to_string(k));
            TempDir here;
            partcut::Form1 window{dialog, messages};
            QSignalSpy closed(&window, &partcut::Form1::Closed);
            AtPump(window, k, [&] {
                exit ? window.findChild<QPushButton*>("Command3")->click() : void(window.close());
            });
            messages.shown.clear();
            start(window, here);

            EXPECT_EQ(closed.count(), 1);
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_FALSE(AnyFileNumberOpen());
            EXPECT_EQ(ReadFile(here / "film.mkv"), source);
            Bytes written;
            const auto names = ListFolder(here.Path());
            for (std::size_t n = 1; n < names.size(); ++n) {
                ASSERT_EQ(names[n - 1], "film" + SegmentSuffix(static_cast<int>(n)));
                const Bytes segment = ReadFile(here / names[n - 1]);
                written.insert(written.end(), segment.begin(), segment.end());
            }
            EXPECT_LE(written.size(), source.size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), source.begin()));
        }
    }
}

// Whichever file-service call fails, the window shows 4 and the error, and the next click works.
TEST_F(SplitterWindowTest, AFailingFileCallShowsFourAndTheWindowGoesOn) {
    WriteFile(dir / "film.mkv", Pattern(25000));
    Text1()->setText(Name(dir / "film.mkv"));
    Text2()->setText("12000");
    segcore::FaultSeam::Reset();
    Click("Command1");
    ASSERT_EQ(Code(), "0");
    const long calls = segcore::FaultSeam::Calls();

    for (long k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        messages.shown.clear();
        segcore::FaultSeam::FailCall(k, EIO);
        Click("Command1");
        segcore::FaultSeam::Reset();
        EXPECT_EQ(Code(), "4");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, Failure);
        EXPECT_FALSE(AnyFileNumberOpen());
        Click("Command1");
        EXPECT_EQ(Code(), "0");
    }
}

} // namespace
