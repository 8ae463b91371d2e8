#include "segqt/FileDrop.h"

#include "segqt/testing/WindowChecks.h"

#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QString>
#include <QSysInfo>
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
using segqt::testing::DraggedUriList;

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
        {"a file on another host", DraggedFiles({"file://server/films/a.mkv"}), nullptr},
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

// The text/uri-list bytes that file managers send for one file (GTK's: Nautilus, Nemo, Thunar,
// PCManFM; Qt's: Dolphin), and what other XDND sources may: a file URL whose host is none,
// localhost or this machine is the local path, escapes decoded to bytes; anything else is
// refused, as no local file is meant.
TEST(FileDropTest, TakesTheFileUrlsFileManagersSend) {
    const QByteArray thisMachine = QSysInfo::machineHostName().toUtf8();
    ASSERT_FALSE(thisMachine.isEmpty());
    struct Case {
        const char* what;
        QByteArray list;
        const char* path; // none: refused
    };
    const Case cases[] = {
        {"GTK: escaped, CRLF", "file:///home/me/a%20film%23%C3%A9.mkv\r\n",
         "/home/me/a film#\xc3\xa9.mkv"},
        {"no line end after the last URL", "file:///home/me/a.mkv", "/home/me/a.mkv"},
        {"LF alone", "file:///home/me/a.mkv\n", "/home/me/a.mkv"},
        {"localhost", "file://localhost/home/me/a%23b.mkv\r\n", "/home/me/a#b.mkv"},
        {"localhost in capitals", "FILE://LOCALHOST/home/me/a.mkv\r\n", "/home/me/a.mkv"},
        {"this machine's name", "file://" + thisMachine + "/home/me/a.mkv\r\n", "/home/me/a.mkv"},
        {"no authority (RFC 8089)", "file:/home/me/a.mkv\r\n", "/home/me/a.mkv"},
        {"bytes that are no UTF-8", "file:///media/stick/caf%E9%ff.bin\r\n",
         "/media/stick/caf\xe9\xff.bin"},
        {"unescaped bytes", "file:///home/me/caf\xc3\xa9 1.bin\r\n", "/home/me/caf\xc3\xa9 1.bin"},
        {"an escaped slash", "file:///home/me%2Fa.mkv\r\n", "/home/me/a.mkv"},
        {"comments and blank lines", "# from Thunar\r\n\r\nfile:///home/me/a.mkv\r\n#end\r\n",
         "/home/me/a.mkv"},
        {"a folder with its trailing slash, kept as sent", "file:///home/me/films/\r\n",
         "/home/me/films/"},
        {"another host", "file://server/films/a.mkv\r\n", nullptr},
        {"a host that only starts like this machine's",
         "file://" + thisMachine + "x/home/me/a.mkv\r\n", nullptr},
        {"a host with a port", "file://localhost:21/home/me/a.mkv\r\n", nullptr},
        {"a network share", "smb://server/films/a.mkv\r\n", nullptr},
        {"GNOME's trash", "trash:///a.mkv\r\n", nullptr},
        {"a fragment", "file:///home/me/a.mkv#2\r\n", nullptr},
        {"a query", "file:///home/me/a.mkv?x=1\r\n", nullptr},
        {"an escaped NUL", "file:///home/me/a%00b.mkv\r\n", nullptr},
        {"a relative path", "file:a.mkv\r\n", nullptr},
        {"no path", "file://localhost\r\n", nullptr},
        {"two files beside a comment", "file:///a.001\r\n# x\r\nfile:///a.002\r\n", nullptr},
        {"comments alone", "# nothing\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropWindow w;
        w.path.setText("before");
        EXPECT_EQ(DragAndDrop(w.window, *DraggedUriList(c.list)), c.path != nullptr);
        EXPECT_EQ(w.drop.Path(), c.path != nullptr ? c.path : "before");
    }
    // Dolphin sends KDE's own list and the text beside the URL list.
    DropWindow w;
    auto dolphin = DraggedUriList("file:///home/me/a%20b.mkv\r\n");
    dolphin->setData(QStringLiteral("application/x-kde4-urilist"), "file:///home/me/a%20b.mkv");
    dolphin->setText(QStringLiteral("/home/me/a b.mkv"));
    EXPECT_TRUE(DragAndDrop(w.path, *dolphin));
    EXPECT_EQ(w.drop.Path(), "/home/me/a b.mkv");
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
