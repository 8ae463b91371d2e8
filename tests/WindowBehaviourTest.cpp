#include "partcut/window/Form1.h"
#include "partjoin/window/Form1.h"
#include "segcore/testing/FaultSeam.h"
#include "segcore/testing/TestFiles.h"
#include "segqt/testing/WindowChecks.h"
#include "segqt/testing/WindowTest.h"

#include <QAccessible>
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
#include <utility>
#include <vector>

namespace {

using namespace segcore::testing;
using namespace segqt::testing;
namespace fs = std::filesystem;

// What the shared behaviours need to know of each program's window (its layout table among
// them), and a run of it that succeeds: its input in a folder, what it writes, and how to clear
// that again.
struct Splitter {
    using Form = partcut::Form1;
    static constexpr const char* Caption = "Kalvoro - Splitter";
    static constexpr QRect Client{159, 136, 257, 151};
    static inline const std::vector<ControlRow> Layout{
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
    };
    static inline const QStringList TabOrder{"Text1", "Text2", "Command2", "Command1", "Command3"};
    static inline const std::vector<std::pair<const char*, const char*>> LabelledBoxes{
        {"Label1", "Text1"}, {"Label2", "Text2"}};
    static constexpr const char* CodeLabel = "Label4";
    static constexpr const char* ExitButton = "Command3";
    static constexpr const char* BrowseTitle = "Open Source File";
    // Four chunks, a closing pump for each of three segments, and at the last close one for
    // each flush: three segments and their folder.
    static constexpr int PumpsOfARun = 11 + 4;

    // Writes the input; returns the texts of the boxes in tab order.
    static QStringList Prepare(const TempDir& dir) {
        WriteFile(dir / "film.mkv", Source());
        return {Name(dir / "film.mkv"), "12000"};
    }
    static Bytes Source() { return Pattern(25000); }
    static Bytes Input(const TempDir& dir) { return ReadFile(dir / "film.mkv"); }
    // The segments written, from film.001 up without a gap, one after another.
    static Bytes Output(const TempDir& dir) {
        Bytes written;
        const auto names = ListFolder(dir.Path());
        for (std::size_t n = 1; n < names.size(); ++n) {
            EXPECT_EQ(names[n - 1], "film" + SegmentSuffix(static_cast<int>(n)));
            const Bytes segment = ReadFile(dir / names[n - 1]);
            written.insert(written.end(), segment.begin(), segment.end());
        }
        return written;
    }
    static void ClearOutput(const TempDir&) {} // a split replaces its segments
};

struct Merger {
    using Form = partjoin::Form1;
    static constexpr const char* Caption = "Kalvoro - Merge";
    static constexpr QRect Client{159, 136, 257, 137};
    static inline const std::vector<ControlRow> Layout{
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
    };
    static inline const QStringList TabOrder{"Text1", "Command2", "Command1", "Command4"};
    static inline const std::vector<std::pair<const char*, const char*>> LabelledBoxes{
        {"Label1", "Text1"}};
    static constexpr const char* CodeLabel = "Label3";
    static constexpr const char* ExitButton = "Command4";
    static constexpr const char* BrowseTitle = "Select file segment to merge";
    // Two chunks and a closing pump for each of three segments; at the last close one for the
    // flush of the joined file and one for its folder's.
    static constexpr int PumpsOfARun = 15 + 2;

    static QStringList Prepare(const TempDir& dir) {
        MakeSet(dir, "film", Cut(Source(), 12500));
        return {Name(dir / "film.002")};
    }
    static Bytes Source() { return Pattern(37500); }
    static Bytes Input(const TempDir& dir) { return Concat(dir, "film", 3); }
    static Bytes Output(const TempDir& dir) {
        EXPECT_EQ(ListFolder(dir.Path()).size(), 4u) << "the segments and film.src alone";
        return fs::exists(dir.Path() / "film.src") ? ReadFile(dir / "film.src") : Bytes{};
    }
    static void ClearOutput(const TempDir& dir) { fs::remove(dir.Path() / "film.src"); }
};

template <typename Program> class WindowBehaviourTest : public WindowTest<typename Program::Form> {
protected:
    using Form = typename Program::Form;
    using Base = WindowTest<Form>;

    // Fills the boxes of `window` in tab order.
    static void FillIn(const Form& window, const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i) {
            Base::template Find<QLineEdit>(window, Boxes()[static_cast<std::size_t>(i)])
                ->setText(texts[i]);
        }
    }
    static std::vector<const char*> Boxes() {
        std::vector<const char*> boxes;
        for (const auto& [label, box] : Program::LabelledBoxes) {
            boxes.push_back(box);
        }
        return boxes;
    }
    static QString CodeOf(const Form& window) {
        return Base::template Find<QLabel>(window, Program::CodeLabel)->text();
    }
    QString Code() { return CodeOf(this->form); }
    static QAccessibleInterface* Accessible(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }
};

using Programs = ::testing::Types<Splitter, Merger>;
TYPED_TEST_SUITE(WindowBehaviourTest, Programs);

TYPED_TEST(WindowBehaviourTest, IsAFixedToolWindowAtItsPlace) {
    ExpectToolWindow(this->form, TypeParam::Caption, TypeParam::Client);
}

// Each control of the program's layout table (a label sized to its text by its place only).
TYPED_TEST(WindowBehaviourTest, ControlsMatchTheLayout) {
    ExpectControls(this->form, TypeParam::Layout);
    auto* bar = this->template Find<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
}

TYPED_TEST(WindowBehaviourTest, FocusStartsInText1AndTabVisitsTheControlsInOrder) {
    EXPECT_EQ(FocusOrder(this->form), TypeParam::TabOrder);
}

TYPED_TEST(WindowBehaviourTest, LoadEmptiesTheBoxesAndTheCode) {
    for (const char* box : this->Boxes()) {
        this->template Find<QLineEdit>(box)->setText("x");
    }
    this->template Find<QLabel>(TypeParam::CodeLabel)->setText("3");
    ASSERT_TRUE(QMetaObject::invokeMethod(&this->form, "Form_Load"));
    for (const char* box : this->Boxes()) {
        EXPECT_EQ(this->template Find<QLineEdit>(box)->text(), "") << box;
    }
    EXPECT_EQ(this->Code(), "");
}

TYPED_TEST(WindowBehaviourTest, BrowsePutsTheChosenPathIntoText1AndCancelClearsIt) {
    auto* text1 = this->template Find<QLineEdit>("Text1");
    text1->setText("old");
    this->dialog.answer = "/media/stick/film.001";
    this->Click("Command2");
    EXPECT_EQ(this->dialog.shown, 1);
    EXPECT_EQ(this->dialog.shownTitle, TypeParam::BrowseTitle);
    EXPECT_EQ(text1->text(), "/media/stick/film.001");

    this->dialog.answer.clear();
    this->Click("Command2");
    EXPECT_EQ(text1->text(), "");
}

struct DropCase {
    const char* what;
    std::function<std::unique_ptr<QMimeData>()> data;
    bool taken;
};

// A file dropped from a file manager on the window or any box puts its local path into Text1;
// nothing else changes a box.
TYPED_TEST(WindowBehaviourTest, DroppedFileFillsText1) {
    const DropCase cases[] = {
        {"a file", [] { return DraggedFiles({"file:///home/me/a%20film.mkv"}); }, true},
        {"text", [] { return DraggedText("/etc/passwd"); }, false},
        {"two files",
         [] {
             return DraggedFiles({"file:///a.001", "file:///a.002"});
         },
         false},
        {"a remote file", [] { return DraggedFiles({"https://example.org/a.mkv"}); }, false},
    };
    std::vector<QWidget*> targets{&this->form};
    for (const char* box : this->Boxes()) {
        targets.push_back(this->template Find<QLineEdit>(box));
    }
    for (const auto& c : cases) {
        for (QWidget* target : targets) {
            SCOPED_TRACE(std::string(c.what) + " on " + target->objectName().toStdString());
            for (const char* box : this->Boxes()) {
                this->template Find<QLineEdit>(box)->setText(box);
            }
            EXPECT_EQ(DragAndDrop(*target, *c.data()), c.taken);
            for (const char* box : this->Boxes()) {
                const bool filled = c.taken && std::string(box) == "Text1";
                EXPECT_EQ(this->template Find<QLineEdit>(box)->text(),
                          filled ? "/home/me/a film.mkv" : box);
            }
        }
    }
}

TYPED_TEST(WindowBehaviourTest, BoxesAreNamedForScreenReaders) {
    for (const auto& [label, box] : TypeParam::LabelledBoxes) {
        auto* text = this->template Find<QLineEdit>(box);
        EXPECT_EQ(this->template Find<QLabel>(label)->buddy(), text);
        EXPECT_EQ(text->accessibleName(), this->template Find<QLabel>(label)->text());
    }
    EXPECT_EQ(this->template Find<QProgressBar>("ProgressBar1")->accessibleName(), "Progress");
}

TYPED_TEST(WindowBehaviourTest, ScreenReaderSeesAWindow) {
    QAccessibleInterface* window = this->Accessible(&this->form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), this->form.windowTitle());
}

// The code is the only way to tell failures apart, so a screen reader hears it with its
// caption. (That the reader is told of each change is seen on the real bus.)
TYPED_TEST(WindowBehaviourTest, ScreenReaderHearsTheCode) {
    auto* code = this->template Find<QLabel>(TypeParam::CodeLabel);
    EXPECT_EQ(this->Accessible(code)->text(QAccessible::Name), "Error Code:");
    this->Click("Command1"); // the empty path
    EXPECT_EQ(code->text(), "1");
    EXPECT_EQ(this->Accessible(code)->text(QAccessible::Name), "Error Code: 1");
    ASSERT_TRUE(QMetaObject::invokeMethod(&this->form, "Form_Load"));
    EXPECT_EQ(this->Accessible(code)->text(QAccessible::Name), "Error Code:");
}

TYPED_TEST(WindowBehaviourTest, WorksWithTheKeyboardAlone) {
    const QStringList input = TypeParam::Prepare(this->dir);
    this->form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&this->form));
    for (int i = 0; i < input.size(); ++i) {
        if (i > 0) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTest::keyClicks(QApplication::focusWidget(), input[i]);
    }
    for (int tabs = 0; tabs < 5 && QApplication::focusWidget()->objectName() != "Command1";
         ++tabs) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "Command1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(this->Code(), "0");
    EXPECT_EQ(TypeParam::Output(this->dir), TypeParam::Source());
}

// Closed, or "Exit" pressed, inside any pump of a run: no message, nothing open, the program
// told to end, the input intact and on disk a prefix of what the run writes.
TYPED_TEST(WindowBehaviourTest, ClosingAtEveryPumpLeavesAPrefix) {
    const QStringList input = TypeParam::Prepare(this->dir);
    this->FillIn(this->form, input);
    this->Click("Command1");
    ASSERT_EQ(this->Code(), "0");
    ASSERT_EQ(this->pump.Calls(), TypeParam::PumpsOfARun);

    for (const bool exit : {false, true}) {
        for (int k = 1; k <= TypeParam::PumpsOfARun; ++k) {
            SCOPED_TRACE((exit ? "Exit at pump " : "closed at pump ") + std::to_string(k));
            TempDir here;
            typename TypeParam::Form* window = nullptr;
            TestPump closing(k, [&] {
                exit ? this->template Find<QPushButton>(*window, TypeParam::ExitButton)->click()
                     : void(window->close());
            });
            typename TypeParam::Form shown{this->dialog, this->messages, closing};
            window = &shown;
            shown.show();
            QSignalSpy ending(qApp, &QGuiApplication::lastWindowClosed);
            this->FillIn(shown, TypeParam::Prepare(here));
            this->messages.shown.clear();
            // As in the program: the run starts from the event loop, which ends when the
            // window closes (or, should it not, after ten seconds).
            QTimer::singleShot(
                0, [&] { this->template Find<QPushButton>(shown, "Command1")->click(); });
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
            guard.start(10000);
            QApplication::exec();

            EXPECT_EQ(ending.count(), 1) << "the program ends";
            EXPECT_FALSE(shown.isVisible());
            EXPECT_TRUE(this->messages.shown.empty());
            EXPECT_FALSE(AnyFileNumberOpen());
            EXPECT_EQ(TypeParam::Input(here), TypeParam::Source());
            const Bytes written = TypeParam::Output(here);
            const Bytes source = TypeParam::Source();
            EXPECT_LE(written.size(), k == 1 ? std::size_t{12000} : source.size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), source.begin()));
        }
    }
}

// Whichever file-service call fails, the window shows 4 and the error, and once what the
// failed run began is cleared the next click works. A failed reservation of space is only a
// hint: that run succeeds.
TYPED_TEST(WindowBehaviourTest, AFailingFileCallShowsFourAndTheWindowGoesOn) {
    this->FillIn(this->form, TypeParam::Prepare(this->dir));
    segcore::FaultSeam::Reset();
    this->Click("Command1");
    ASSERT_EQ(this->Code(), "0");
    const long calls = segcore::FaultSeam::Calls();

    for (long k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        TypeParam::ClearOutput(this->dir);
        this->messages.shown.clear();
        segcore::FaultSeam::FailCall(k, EIO);
        this->Click("Command1");
        const bool fails = segcore::FaultSeam::MustFail(segcore::FaultSeam::Failed());
        segcore::FaultSeam::Reset();
        EXPECT_EQ(this->Code(), fails ? "4" : "0");
        ASSERT_EQ(this->messages.shown.size(), 1u);
        EXPECT_EQ(this->messages.shown[0].text == ErrorMessage, fails);
        EXPECT_FALSE(AnyFileNumberOpen());
        TypeParam::ClearOutput(this->dir);
        this->Click("Command1");
        EXPECT_EQ(this->Code(), "0");
        EXPECT_EQ(TypeParam::Output(this->dir), TypeParam::Source());
    }
}

} // namespace
