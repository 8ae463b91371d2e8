#include "partcut/window/Form1.h"
#include "partjoin/window/Form1.h"
#include "segcore/files/FailureTrap.h"
#include "segcore/testing/fixtures/FileBytes.h"
#include "segcore/testing/fixtures/FolderState.h"
#include "segcore/testing/fixtures/RoutineTest.h"
#include "segcore/testing/fixtures/SegmentSets.h"
#include "segcore/testing/seam/FailingEveryCall.h"
#include "segcore/testing/seam/FaultSeam.h"
#include "segqt/OwnTitleBar.h"
#include "segqt/testing/WindowChecks.h"
#include "segqt/testing/WindowTest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPoint>
#include <QPointF>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace segcore::testing;
using namespace segqt::testing;
namespace fs = std::filesystem;

// What the shared behaviours need to know of each program's window (its layout table among
// them), and a run of it that succeeds: its input in a folder, what it writes, and how to clear
// that again. They stand outside any namespace, as the type is what names each case in CTest
// ("…<Splitter>", "…<Merger>"): CMake's test discovery reads typed suites by number alone.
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
    static constexpr const char* CodeCaption = "Label3";
    static constexpr const char* CodeLabel = "Label4";
    static constexpr const char* ExitButton = "Command3";
    static constexpr const char* BrowseTitle = "Open Source File";
    // Writes the input; returns the texts of the boxes in tab order.
    static QStringList Prepare(const TempDir& dir) { return Prepare(dir, "film").first; }
    // Writes the input of file name `base`; returns the texts of the boxes and the input's path.
    static std::pair<QStringList, std::string> Prepare(const TempDir& dir,
                                                       const std::string& base) {
        const std::string input = dir / (base + ".mkv");
        WriteFile(input, Source());
        return {{Name(input), "12000"}, input};
    }
    static constexpr const char* FirstWritten = ".001";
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
    static constexpr long FilesWritten = 3;
    static inline const QString Succeeded =
        QStringLiteral("The process completed successfully.\nThe file was split to 3 segments.");
    // A run pressed inside the run of `outer`: the same split again, whose source is taken.
    static QStringList Nested(const QStringList& outer, const TempDir&) { return outer; }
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
    static constexpr const char* CodeCaption = "Label2";
    static constexpr const char* CodeLabel = "Label3";
    static constexpr const char* ExitButton = "Command4";
    static constexpr const char* BrowseTitle = "Select file segment to merge";
    static QStringList Prepare(const TempDir& dir) { return Prepare(dir, "film").first; }
    static std::pair<QStringList, std::string> Prepare(const TempDir& dir,
                                                       const std::string& base) {
        MakeSet(dir, base, Cut(Source(), 12500));
        const std::string input = dir / (base + ".002");
        return {{Name(input)}, input};
    }
    static constexpr const char* FirstWritten = ".src";
    static Bytes Source() { return Pattern(37500); }
    static Bytes Input(const TempDir& dir) { return Concat(dir, "film", 3); }
    static Bytes Output(const TempDir& dir) {
        EXPECT_EQ(ListFolder(dir.Path()).size(), 4u) << "the segments and film.src alone";
        return fs::exists(dir.Path() / "film.src") ? ReadFile(dir / "film.src") : Bytes{};
    }
    static void ClearOutput(const TempDir& dir) { fs::remove(dir.Path() / "film.src"); }
    static constexpr long FilesWritten = 1;
    static inline const QString Succeeded =
        QStringLiteral("The process completed successfully.\n3 file segments were merged.");
    // A run pressed inside another: a merge of another set, whose joined file cannot be
    // opened while the first one's is.
    static QStringList Nested(const QStringList&, const TempDir& elsewhere) {
        return Prepare(elsewhere, "other").first;
    }
};

namespace {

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
    // Sets `at` to the pumps of the form's run when its bar reaches 100: the pump right after the
    // last chunk comes next.
    void NoteLastChunk(int& at) {
        QObject::connect(this->ProgressBar("ProgressBar1"), &QProgressBar::valueChanged,
                         [this, &at](int v) {
                             if (v == 100) {
                                 at = this->pump.Calls();
                             }
                         });
    }
    static QAccessibleInterface* Accessible(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }

    // A way the user closes the window: `ownTitleBar` says whether it needs the title bar the
    // window draws where the desktop draws none.
    struct ClosingWay {
        const char* name;
        bool ownTitleBar;
        std::function<void(Form&)> close;
    };
    static std::vector<ClosingWay> ClosingWays() {
        return {
            {"the close box", false, [](Form& window) { window.close(); }},
            {"Exit", false,
             [](Form& window) { Base::Button(window, Program::ExitButton)->click(); }},
            {"the title bar's close button", true,
             [](Form& window) {
                 Base::template Find<QToolButton>(window, "CloseButton")->click();
             }},
            {"Alt+F4", true,
             [](Form& window) {
                 QTest::keyClick(window.windowHandle(), Qt::Key_F4, Qt::AltModifier);
             }},
        };
    }
    // Gives `window` its own title bar, shown and with the keyboard, as the desktop would
    // have it; false when it never became active.
    static bool ShowWithOwnTitleBar(Form& window, segqt::OwnTitleBar* bar) {
        window.AddOwnTitleBar(bar);
        window.show();
        return QTest::qWaitForWindowActive(&window, WindowWait);
    }
};

// The title bar a window draws where the desktop draws none, recording the moves it asks the
// desktop for instead of asking.
class RecordingTitleBar : public segqt::OwnTitleBar {
public:
    using OwnTitleBar::OwnTitleBar;
    std::vector<QWindow*> moves;

protected:
    bool StartSystemMove(QWindow& window) override {
        moves.push_back(&window);
        return true;
    }
};

using Programs = ::testing::Types<Splitter, Merger>;
TYPED_TEST_SUITE(WindowBehaviourTest, Programs);

TYPED_TEST(WindowBehaviourTest, IsAFixedToolWindowAtItsPlace) {
    ExpectToolWindow(this->form, TypeParam::Caption, TypeParam::Client);
}

// Where the desktop draws no title bar, the window's own goes above the client area, which
// keeps its size, its place and its controls; the bar shows the whole title, whichever it
// is, and one button, which a screen reader finds by its name.
TYPED_TEST(WindowBehaviourTest, OwnTitleBarShowsTheWholeTitleAboveTheClientArea) {
    auto* bar = new RecordingTitleBar(this->form);
    this->form.AddOwnTitleBar(bar);
    const QRect client = TypeParam::Client;
    const int height = bar->height();
    ASSERT_GT(height, 0);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, client.width(), height));
    EXPECT_EQ(this->form.geometry(), client.adjusted(0, -height, 0, 0));
    EXPECT_EQ(this->form.minimumSize(), this->form.geometry().size());
    EXPECT_EQ(this->form.maximumSize(), this->form.geometry().size());
    EXPECT_TRUE(this->form.windowFlags().testFlag(Qt::FramelessWindowHint))
        << "no title bar of Qt's own as well";
    for (const ControlRow& row : TypeParam::Layout) {
        if (std::strcmp(row.container, "Form1") == 0) {
            EXPECT_EQ(this->template Find<QWidget>(row.name)->pos(),
                      row.geometry.topLeft() + QPoint(0, height))
                << row.name;
        }
    }
    this->form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&this->form, WindowWait));
    auto* title = this->template Find<QLabel>("Title");
    for (const QString& caption : {QString::fromLatin1(TypeParam::Caption),
                                   QStringLiteral("Kalvoro - a title twice as long as its own")}) {
        SCOPED_TRACE(caption.toStdString());
        this->form.setWindowTitle(caption);
        QApplication::processEvents(); // the bar's layout follows the new font
        EXPECT_EQ(title->text(), caption);
        EXPECT_LE(QFontMetricsF(title->font(), title).horizontalAdvance(caption),
                  title->contentsRect().width());
        EXPECT_TRUE(bar->geometry().contains(title->geometry()));
    }
    const auto buttons = bar->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    QAccessibleInterface* close = this->Accessible(buttons.front());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->role(), QAccessible::Button);
    EXPECT_EQ(close->text(QAccessible::Name), "Close");
    EXPECT_TRUE(close->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
}

// The title bar's button and Alt+F4 close the window as its close box does. (That the program
// then ends, also inside a run: ClosingAtEveryPumpLeavesAPrefix.)
TYPED_TEST(WindowBehaviourTest, OwnTitleBarClosesTheWindowAsTheCloseBoxDoes) {
    for (const auto& way : this->ClosingWays()) {
        if (!way.ownTitleBar) {
            continue;
        }
        SCOPED_TRACE(way.name);
        TestPump ownPump;
        typename TypeParam::Form window{this->dialog, this->messages, ownPump};
        ASSERT_TRUE(this->ShowWithOwnTitleBar(window, new RecordingTitleBar(window)));
        way.close(window);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(ownPump.StopRequested()) << "closed through the window's close handling";
    }
}

// Dragged by its title bar, the window asks the desktop to move it; a click, or a drag that
// starts on the close button, does not.
TYPED_TEST(WindowBehaviourTest, DraggingTheOwnTitleBarAsksTheDesktopToMoveTheWindow) {
    auto* bar = new RecordingTitleBar(this->form);
    ASSERT_TRUE(this->ShowWithOwnTitleBar(this->form, bar));
    const int far = QApplication::startDragDistance() + 1;
    const auto drag = [&](QWidget& on, QPoint from, int distance) {
        QTest::mousePress(&on, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(distance, 0)),
                         QPointF(on.mapToGlobal(from + QPoint(distance, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&on, &move);
        QTest::mouseRelease(&on, Qt::LeftButton, Qt::NoModifier, from + QPoint(distance, 0));
    };
    auto* title = this->template Find<QLabel>("Title");
    drag(*bar, title->geometry().center(), 1);
    EXPECT_TRUE(bar->moves.empty()) << "a click is no move";
    drag(*bar, title->geometry().center(), far);
    EXPECT_EQ(bar->moves, std::vector<QWindow*>{this->form.windowHandle()});
    auto* close = this->template Find<QToolButton>("CloseButton");
    drag(*close, close->rect().center(), far);
    EXPECT_EQ(bar->moves.size(), 1u) << "no move from the close button";
}

// Each control of the program's layout table (a label sized to its text by its place only).
TYPED_TEST(WindowBehaviourTest, ControlsMatchTheLayout) {
    ExpectControls(this->form, TypeParam::Layout);
    auto* bar = this->ProgressBar("ProgressBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
}

TYPED_TEST(WindowBehaviourTest, FocusStartsInText1AndTabVisitsTheControlsInOrder) {
    EXPECT_EQ(FocusOrder(this->form), TypeParam::TabOrder);
}

TYPED_TEST(WindowBehaviourTest, LoadEmptiesTheBoxesAndTheCode) {
    for (const char* box : this->Boxes()) {
        this->Box(box)->setText("x");
    }
    this->Label(TypeParam::CodeLabel)->setText("3");
    ASSERT_TRUE(QMetaObject::invokeMethod(&this->form, "Form_Load"));
    for (const char* box : this->Boxes()) {
        EXPECT_EQ(this->Box(box)->text(), "") << box;
    }
    EXPECT_EQ(this->Code(), "");
}

TYPED_TEST(WindowBehaviourTest, BrowsePutsTheChosenPathIntoText1AndCancelClearsIt) {
    auto* text1 = this->Box("Text1");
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
        targets.push_back(this->Box(box));
    }
    for (const auto& c : cases) {
        for (QWidget* target : targets) {
            SCOPED_TRACE(std::string(c.what) + " on " + target->objectName().toStdString());
            for (const char* box : this->Boxes()) {
                this->Box(box)->setText(box);
            }
            EXPECT_EQ(DragAndDrop(*target, *c.data()), c.taken);
            for (const char* box : this->Boxes()) {
                const bool filled = c.taken && std::string(box) == "Text1";
                EXPECT_EQ(this->Box(box)->text(), filled ? "/home/me/a film.mkv" : box);
            }
        }
    }
}

// A file whose name is no UTF-8 (from a disk of another system) runs when dropped, whether its
// URL names no host, localhost or this machine: the box shows the name as best it can, and the
// run gets the name's own bytes. Once the user edits the box, its text is the path, which
// names no file.
TYPED_TEST(WindowBehaviourTest, DroppedFileWhoseNameIsNoUtf8Runs) {
    const std::string base = "caf\xe9 film#1";
    const auto [texts, input] = TypeParam::Prepare(this->dir, base);
    this->FillIn(this->form, texts);
    QLineEdit* text1 = this->Box("Text1");
    for (const QByteArray& host :
         {QByteArray(), QByteArray("localhost"), QSysInfo::machineHostName().toUtf8()}) {
        SCOPED_TRACE("host '" + host.toStdString() + "'");
        text1->clear();
        ASSERT_TRUE(DragAndDrop(this->form, *DraggedFileAt(input, host)));
        EXPECT_EQ(text1->text(), texts[0]);
        this->Click("Command1");
        EXPECT_EQ(this->Code(), "0");
        EXPECT_TRUE(fs::exists(this->dir.Path() / (base + TypeParam::FirstWritten)));
        fs::remove(this->dir.Path() / (base + TypeParam::FirstWritten));
    }

    text1->setFocus();
    QTest::keyClick(text1, Qt::Key_End);
    QTest::keyClick(text1, Qt::Key_X);
    QTest::keyClick(text1, Qt::Key_Backspace);
    this->Click("Command1");
    EXPECT_EQ(this->Code(), "1") << "the text names " << text1->text().toStdString();
    EXPECT_FALSE(fs::exists(this->dir.Path() / (base + TypeParam::FirstWritten)));
}

TYPED_TEST(WindowBehaviourTest, BoxesAreNamedForScreenReaders) {
    for (const auto& [label, box] : TypeParam::LabelledBoxes) {
        auto* text = this->Box(box);
        EXPECT_EQ(this->Label(label)->buddy(), text);
        EXPECT_EQ(text->accessibleName(), this->Label(label)->text());
    }
    EXPECT_EQ(this->ProgressBar("ProgressBar1")->accessibleName(), "Progress");
}

// Named by its title whenever a reader asks: before the native window exists, shown, and
// minimised (where Qt would name it otherwise).
TYPED_TEST(WindowBehaviourTest, ScreenReaderSeesAWindow) {
    QAccessibleInterface* window = this->Accessible(&this->form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    const QString title = this->form.windowTitle();
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(window->text(QAccessible::Name), title) << "before it is shown";
    this->form.show();
    EXPECT_EQ(window->text(QAccessible::Name), title) << "shown";
    this->form.showMinimized();
    ASSERT_TRUE(this->form.isMinimized());
    EXPECT_EQ(window->text(QAccessible::Name), title) << "minimised";
}

// The code is the only way to tell failures apart, so a screen reader hears it with its
// caption: the label is named by the code alone and labelled by the caption, so a reader says
// "Error Code: 1" once. (That the reader is told of each change is seen on the real bus.)
TYPED_TEST(WindowBehaviourTest, ScreenReaderHearsTheCodeOnceWithItsCaption) {
    QAccessibleInterface* code = this->Accessible(this->Label(TypeParam::CodeLabel));
    QAccessibleInterface* caption = this->Accessible(this->Label(TypeParam::CodeCaption));
    EXPECT_EQ(caption->text(QAccessible::Name), "Error Code:");
    const auto related = [](QAccessibleInterface* from, QAccessible::Relation relation) {
        std::vector<QAccessibleInterface*> to;
        for (const auto& [other, kind] : from->relations(relation)) {
            to.push_back(other);
        }
        return to;
    };
    const auto labels = related(code, QAccessible::Label); // the frame's title among them
    EXPECT_NE(std::find(labels.begin(), labels.end(), caption), labels.end());
    EXPECT_EQ(related(caption, QAccessible::Labelled), std::vector{code});
    EXPECT_EQ(code->text(QAccessible::Name), "");
    this->Click("Command1"); // the empty path
    EXPECT_EQ(this->Code(), "1");
    EXPECT_EQ(code->text(QAccessible::Name), "1");
    ASSERT_TRUE(QMetaObject::invokeMethod(&this->form, "Form_Load"));
    EXPECT_EQ(code->text(QAccessible::Name), "");
}

TYPED_TEST(WindowBehaviourTest, WorksWithTheKeyboardAlone) {
    const QStringList input = TypeParam::Prepare(this->dir);
    this->form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&this->form, WindowWait));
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

// Return and keypad Enter press the focused button as Space does, going down on the press and
// clicking on the release, whatever the desktop; in a text box they press nothing, as there is
// no default button. (The keys go to the focused control whether or not a window manager made
// the window active, so this runs on a bare X server too.)
TYPED_TEST(WindowBehaviourTest, ReturnAndEnterPressTheFocusedButtonAsSpaceDoes) {
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                        {"Space", Qt::Key_Space, Qt::NoModifier}};
    this->form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&this->form, WindowWait));
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        this->dialog.shown = 0;
        this->messages.shown.clear();
        for (const char* box : this->Boxes()) {
            QLineEdit* text = this->Box(box);
            text->setFocus();
            QTest::keyClick(text, key.key, key.modifiers);
        }
        EXPECT_EQ(this->dialog.shown, 0);
        EXPECT_TRUE(this->messages.shown.empty());
        EXPECT_EQ(this->Code(), "");

        QPushButton* browse = this->Button("Command2");
        browse->setFocus();
        ASSERT_EQ(this->form.focusWidget(), browse);
        QTest::keyPress(browse, key.key, key.modifiers);
        EXPECT_TRUE(browse->isDown());
        EXPECT_EQ(this->dialog.shown, 0) << "not before the key is let go";
        QTest::keyRelease(browse, key.key, key.modifiers);
        EXPECT_FALSE(browse->isDown());
        EXPECT_EQ(this->dialog.shown, 1);

        QPushButton* run = this->Button("Command1");
        run->setFocus();
        QTest::keyClick(run, key.key, key.modifiers); // the empty path
        EXPECT_EQ(this->Code(), "1");
        EXPECT_EQ(this->messages.shown.size(), 1u);
        ASSERT_TRUE(QMetaObject::invokeMethod(&this->form, "Form_Load"));
    }
    this->form.close();

    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        TestPump ownPump;
        typename TypeParam::Form window{this->dialog, this->messages, ownPump};
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WindowWait));
        QPushButton* exit = this->Button(window, TypeParam::ExitButton);
        exit->setFocus();
        QTest::keyClick(exit, key.key, key.modifiers);
        EXPECT_FALSE(window.isVisible()) << "Exit closes the window";
    }
}

// Pressed again once the first run has moved its last chunk, the nested run fails with 4 and
// writes nothing; the first ends as it would have: 0, its count, and every file it wrote
// flushed, or 4 when one of those flushes fails.
TYPED_TEST(WindowBehaviourTest, NestedRunAfterTheLastChunkLetsTheFirstEndAsItWouldHave) {
    const QStringList input = TypeParam::Prepare(this->dir);
    // Each written file's flush is counted as it is handed over (to the kernel's queue, or
    // made); with the queue their folder's too.
    const bool queued = segcore::FaultSeam::FlushQueueGranted();
    const auto flushKind =
        queued ? segcore::SystemCall::FlushSubmit : segcore::SystemCall::Fdatasync;
    const long flushes = TypeParam::FilesWritten + (queued ? 1 : 0);
    int lastChunk = 0;
    this->NoteLastChunk(lastChunk);
    this->FillIn(this->form, input);
    this->Click("Command1");
    ASSERT_EQ(this->Code(), "0");
    const int pumps = this->pump.Calls();
    ASSERT_GT(lastChunk, 0);
    ASSERT_GT(pumps, lastChunk);

    for (int k = lastChunk; k <= pumps; ++k) {
        for (const bool failing : {false, true}) {
            if (failing && k != lastChunk) {
                continue; // only before the last close is a flush still to come
            }
            SCOPED_TRACE("nested at pump " + std::to_string(k) +
                         (failing ? ", a flush fails" : ""));
            TypeParam::ClearOutput(this->dir);
            TempDir elsewhere;
            const QStringList nested = TypeParam::Nested(input, elsewhere);
            const auto untouched = ListFolder(elsewhere.Path());
            typename TypeParam::Form* window = nullptr;
            QString nestedCode;
            TestPump nesting(k, [&] {
                this->FillIn(*window, nested);
                this->Button(*window, "Command1")->click();
                nestedCode = this->CodeOf(*window);
                this->FillIn(*window, input);
            });
            typename TypeParam::Form shown{this->dialog, this->messages, nesting};
            window = &shown;
            this->FillIn(shown, input);
            this->messages.shown.clear();
            if (failing) {
                segcore::FaultSeam::FailCall(1, EIO,
                                             queued ? segcore::SystemCall::FlushDone
                                                    : segcore::SystemCall::Fdatasync);
            } else {
                segcore::FaultSeam::CountCalls(flushKind);
            }
            QTest::mouseClick(this->Button(shown, "Command1"), Qt::LeftButton);
            const long counted = segcore::FaultSeam::Calls();
            segcore::FaultSeam::Reset();

            EXPECT_EQ(nestedCode, "4") << "the nested run";
            ASSERT_EQ(this->messages.shown.size(), 2u);
            EXPECT_EQ(this->messages.shown[0].text, ErrorMessage) << "the nested run";
            EXPECT_EQ(this->messages.shown[1].text, failing ? ErrorMessage : TypeParam::Succeeded);
            EXPECT_EQ(this->CodeOf(shown), failing ? "4" : "0");
            if (failing) {
                ExpectReasonWithin(this->dir.Path(), EIO); // a file's flush or its folder's
            } else {
                EXPECT_EQ(counted, flushes) << "every file written flushed";
            }
            EXPECT_FALSE(AnyFileNumberOpen());
            EXPECT_EQ(TypeParam::Input(this->dir), TypeParam::Source());
            EXPECT_EQ(TypeParam::Output(this->dir), TypeParam::Source());
            EXPECT_EQ(ListFolder(elsewhere.Path()), untouched) << "the nested run wrote nothing";
        }
    }
}

// Closed in any way the user has, inside any pump of a run: no message, nothing open, the program
// told to end, the input intact and on disk a prefix of what the run writes. The pumps are those
// a clean run of the same input makes, the waits of its last close among them.
TYPED_TEST(WindowBehaviourTest, ClosingAtEveryPumpLeavesAPrefix) {
    const QStringList input = TypeParam::Prepare(this->dir);
    int lastChunk = 0;
    this->NoteLastChunk(lastChunk);
    this->FillIn(this->form, input);
    this->Click("Command1");
    ASSERT_EQ(this->Code(), "0");
    const int pumps = this->pump.Calls();
    ASSERT_GT(pumps, lastChunk + 1) << "the last close runs the events while it waits";

    for (const auto& way : this->ClosingWays()) {
        for (int k = 1; k <= pumps; ++k) {
            SCOPED_TRACE(std::string(way.name) + " at pump " + std::to_string(k));
            TempDir here;
            typename TypeParam::Form* window = nullptr;
            TestPump closing(k, [&] { way.close(*window); });
            typename TypeParam::Form shown{this->dialog, this->messages, closing};
            window = &shown;
            if (way.ownTitleBar) {
                ASSERT_TRUE(this->ShowWithOwnTitleBar(shown, new RecordingTitleBar(shown)));
            } else {
                shown.show();
            }
            QSignalSpy ending(qApp, &QGuiApplication::lastWindowClosed);
            this->FillIn(shown, TypeParam::Prepare(here));
            this->messages.shown.clear();
            // As in the program: the run starts from the event loop, which ends when the
            // window closes (or, should it not, once a window would have been given up on).
            QTimer::singleShot(0, [&] { this->Button(shown, "Command1")->click(); });
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
            guard.start(WindowWait);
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
    std::string printed;
    ForEveryCall(
        {},
        [&] {
            this->Click("Command1");
            ASSERT_EQ(this->Code(), "0");
        },
        [&](long) {
            TypeParam::ClearOutput(this->dir);
            this->messages.shown.clear();
            testing::internal::CaptureStderr();
            this->Click("Command1");
            printed = testing::internal::GetCapturedStderr();
        },
        [&](const FailedCall& call) {
            const bool fails = call.mustFail;
            EXPECT_EQ(this->Code(), fails ? "4" : "0");
            // Why, on stderr after the program's name, as a command-line program says it.
            EXPECT_EQ(printed, fails ? std::string(program_invocation_short_name) + ": " +
                                           segcore::LastFailureReason() + "\n"
                                     : "");
            if (fails) {
                EXPECT_NE(printed.find(std::strerror(EIO)), std::string::npos) << printed;
            }
            ASSERT_EQ(this->messages.shown.size(), 1u);
            EXPECT_EQ(this->messages.shown[0].text == ErrorMessage, fails);
            TypeParam::ClearOutput(this->dir);
            this->Click("Command1");
            EXPECT_EQ(this->Code(), "0");
            EXPECT_EQ(TypeParam::Output(this->dir), TypeParam::Source());
        });
}

} // namespace
