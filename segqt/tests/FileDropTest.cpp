#include "segqt/FileDrop.h"

#include "segqt/testing/WindowChecks.h"

#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using segqt::testing::DragAndDrop;
using segqt::testing::DraggedFileAt;
using segqt::testing::DraggedFiles;
using segqt::testing::DraggedText;

// A window with a path box, a second box and a label, as the program windows have.
struct DropWindow {
    DropWindow() : path(&window), other(&window), label(&window), drop(window, path) {
        other.move(0, 30);
        label.move(0, 60);
        label.resize(40, 20);
    }
    QWidget window;
    QLineEdit path;
    QLineEdit other;
    QLabel label;
    segqt::FileDrop drop;
};

// One file, on the window, either box or a control that takes no drops itself, fills the path
// box; text, several files or a remote file are refused everywhere and change nothing.
TEST(FileDropTest, TakesOneLocalFileFromAnyPartOfTheWindow) {
    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> data;
        const char* path; // none: refused
    };
    Case cases[] = {
        {"a file", DraggedFiles({"file:///home/me/a%20film.mkv"}), "/home/me/a film.mkv"},
        {"a file on a named host", DraggedFiles({"file://server/films/a.mkv"}),
         "//server/films/a.mkv"},
        {"text", DraggedText("/etc/passwd"), nullptr},
        {"two files", DraggedFiles({"file:///a.001", "file:///a.002"}), nullptr},
        {"a remote file", DraggedFiles({"https://example.org/a.mkv"}), nullptr},
    };
    for (const Case& c : cases) {
        DropWindow w;
        for (QWidget* target : {&w.window, static_cast<QWidget*>(&w.path),
                                static_cast<QWidget*>(&w.other), static_cast<QWidget*>(&w.label)}) {
            SCOPED_TRACE(std::string(c.what) + " on the " +
                         (target == &w.window  ? "window"
                          : target == &w.label ? "label"
                          : target == &w.path  ? "path box"
                                               : "other box"));
            w.path.setText("before");
            w.other.setText("other");
            // A label takes no drops; the drop goes to the window beneath, as on screen.
            QWidget& receiver = target == &w.label ? w.window : *target;
            EXPECT_EQ(DragAndDrop(receiver, *c.data), c.path != nullptr);
            EXPECT_EQ(w.path.text(), c.path != nullptr ? QString::fromUtf8(c.path) : "before");
            EXPECT_EQ(w.drop.Path(), c.path != nullptr ? c.path : "before");
            EXPECT_EQ(w.other.text(), "other");
        }
    }
}

// A name that is no UTF-8 cannot be shown as it is: the box shows it with a replacement
// character, and the path stays the dropped bytes until the box's text changes.
TEST(FileDropTest, KeepsTheBytesOfADroppedNameUntilTheBoxChanges) {
    const std::string latin1 = "/media/stick/caf\xe9 1.bin";
    DropWindow w;
    ASSERT_TRUE(DragAndDrop(w.path, *DraggedFileAt(latin1)));
    EXPECT_EQ(w.path.text(), QFile::decodeName(QByteArray::fromStdString(latin1)));
    EXPECT_TRUE(w.path.text().contains(QChar::ReplacementCharacter));
    EXPECT_EQ(w.drop.Path(), latin1);

    w.path.setFocus();
    QTest::keyClick(&w.path, Qt::Key_End);
    QTest::keyClick(&w.path, Qt::Key_X);
    QTest::keyClick(&w.path, Qt::Key_Backspace);
    EXPECT_EQ(w.path.text(), QFile::decodeName(QByteArray::fromStdString(latin1)));
    EXPECT_EQ(w.drop.Path(), QFile::encodeName(w.path.text()).toStdString())
        << "edited: the text is the path";

    ASSERT_TRUE(DragAndDrop(w.window, *DraggedFileAt(latin1)));
    EXPECT_EQ(w.drop.Path(), latin1);
    w.path.setText("/other/file");
    EXPECT_EQ(w.drop.Path(), "/other/file") << "a text set anew (Browse, Load) replaces the drop";

    ASSERT_TRUE(DragAndDrop(w.window, *DraggedFileAt("/media/stick/caf\xc3\xa9.bin")));
    EXPECT_EQ(w.path.text(), QStringLiteral("/media/stick/caf\u00e9.bin")) << "UTF-8 reads whole";
    EXPECT_FALSE(DragAndDrop(w.window, *DraggedText("x")));
    EXPECT_EQ(w.drop.Path(), "/media/stick/caf\xc3\xa9.bin") << "a refused drop changes nothing";
}

} // namespace
