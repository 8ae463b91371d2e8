#include "segqt/MessageBox.h"
#include "segqt/OpenFileDialog.h"
#include "segqt/testing/WindowChecks.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `look` on the modal dialog once `ready` says it is ready (or once a window would have
// been given up on), while `show` runs it; then the dialog is dismissed by Escape, as a user
// would.
void WhileShown(const std::function<void()>& show, const std::function<bool(QWidget&)>& ready,
                const std::function<void(QWidget&)>& look) {
    constexpr int Every = 20; // milliseconds
    constexpr int MostPolls = segqt::testing::WindowWait / Every;
    int polls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || (!ready(*dialog) && ++polls < MostPolls)) {
            return;
        }
        poll.stop();
        look(*dialog);
        qobject_cast<QDialog*>(dialog)->reject();
    });
    poll.start(Every);
    show();
    EXPECT_LT(polls, MostPolls) << "the dialog never became ready";
}

// The owner of the dialogs, away from the screen's corner unless put elsewhere.
struct Owner : QWidget {
    explicit Owner(QPoint at = QPoint(300, 200)) {
        setGeometry(QRect(at, QSize(257, 151)));
        show();
    }
};

void ExpectClosedOnly(const QWidget& dialog) {
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST(DialogsTest, MessageBoxIsCentredOverItsWindowWithOnlyAClose) {
    Owner owner;
    segqt::MessageBox box;
    WhileShown([&] { box.Show(&owner, QStringLiteral("Done."), QStringLiteral("Kalvoro Merge")); },
               [](QWidget& dialog) { return dialog.isVisible(); },
               [&](QWidget& dialog) {
                   EXPECT_NE(qobject_cast<QMessageBox*>(&dialog), nullptr);
                   EXPECT_EQ(dialog.parentWidget(), &owner);
                   ExpectClosedOnly(dialog);
                   // The box settles its own size as it shows: a few pixels.
                   EXPECT_LE(
                       (dialog.geometry().center() - owner.geometry().center()).manhattanLength(),
                       8);
               });
}

// Where the window draws its own title bar, so does the box: Qt's goes, the bar shows the whole
// title above the box's text and button, and its button and Alt+F4 close the box.
TEST(DialogsTest, MessageBoxDrawsItsOwnTitleBarWhereTheWindowDoes) {
    struct Way {
        const char* name;
        std::function<void(QWidget&)> close;
    };
    const Way ways[] = {
        {"the title bar's close button",
         [](QWidget& box) { box.findChild<QToolButton*>(QStringLiteral("CloseButton"))->click(); }},
        {"Alt+F4",
         [](QWidget& box) { QTest::keyClick(box.windowHandle(), Qt::Key_F4, Qt::AltModifier); }},
    };
    Owner owner;
    segqt::MessageBox box(true);
    const QString title = QStringLiteral("Kalvoro Splitter");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        WhileShown([&] { box.Show(&owner, QStringLiteral("Done."), title); },
                   [](QWidget& dialog) { return dialog.isActiveWindow(); },
                   [&](QWidget& dialog) {
                       EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
                       auto* bar = dialog.findChild<QWidget*>(QStringLiteral("OwnTitleBar"));
                       ASSERT_NE(bar, nullptr);
                       EXPECT_EQ(bar->geometry(), QRect(0, 0, dialog.width(), bar->height()));
                       auto* caption = bar->findChild<QLabel*>(QStringLiteral("Title"));
                       EXPECT_EQ(caption->text(), title);
                       EXPECT_LE(QFontMetricsF(caption->font(), caption).horizontalAdvance(title),
                                 caption->contentsRect().width());
                       EXPECT_EQ(bar->findChildren<QAbstractButton*>().size(), 1);
                       for (QWidget* below :
                            {static_cast<QWidget*>(
                                 dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))),
                             static_cast<QWidget*>(dialog.findChild<QPushButton*>())}) {
                           ASSERT_NE(below, nullptr);
                           EXPECT_GE(below->mapTo(&dialog, QPoint(0, 0)).y(), bar->height())
                               << below->metaObject()->className();
                       }
                       way.close(dialog);
                       EXPECT_FALSE(dialog.isVisible()) << "closed";
                   });
    }
}

TEST(DialogsTest, FileDialogListsNamesWithADotOverItsWindow) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {".bashrc.001", "holiday.001"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path()); // the dialog opens where the program was started
    Owner owner;
    segqt::OpenFileDialog files;
    // The names the detail view lists in its folder.
    const auto listed = [](QWidget& dialog) {
        QStringList names;
        if (const auto* view = dialog.findChild<QTreeView*>()) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                names << model->index(row, 0, view->rootIndex()).data().toString();
            }
        }
        return names;
    };
    QString chosen = QStringLiteral("not asked");
    WhileShown([&] { chosen = files.AskForFile(&owner, QStringLiteral("Open Source File")); },
               [&](QWidget& dialog) { return listed(dialog).contains("holiday.001"); },
               [&](QWidget& dialog) {
                   EXPECT_NE(qobject_cast<QFileDialog*>(&dialog), nullptr);
                   EXPECT_EQ(dialog.windowTitle(), "Open Source File");
                   EXPECT_TRUE(listed(dialog).contains(".bashrc.001"))
                       << listed(dialog).join(' ').toStdString();
                   ExpectClosedOnly(dialog);
                   EXPECT_TRUE(dialog.geometry().contains(owner.geometry().center()));
               });
    QDir::setCurrent(before);
    EXPECT_EQ(chosen, QString()); // dismissed
}

TEST(DialogsTest, FileDialogWiderThanHalfTheScreenStaysOnIt) {
    const QRect room = QApplication::primaryScreen()->availableGeometry();
    // At the screen's right edge, where a dialog centred over it would cross the edge.
    Owner owner(QPoint(room.right() - 257, room.bottom() - 151));
    segqt::OpenFileDialog files;
    WhileShown([&] { files.AskForFile(&owner, QStringLiteral("Open Source File")); },
               [](QWidget& dialog) { return dialog.isVisible(); },
               [&](QWidget& dialog) {
                   EXPECT_GT(dialog.width(), room.width() / 2);
                   EXPECT_TRUE(room.contains(dialog.frameGeometry()))
                       << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y() << " "
                       << dialog.frameGeometry().width() << "x" << dialog.frameGeometry().height();
               });
}

} // namespace
