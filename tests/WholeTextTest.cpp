#include "partcut/window/Form1.h"
#include "partjoin/window/Form1.h"
#include "segqt/MessageBox.h"
#include "segqt/OwnTitleBar.h"
#include "segqt/testing/WindowChecks.h"
#include "segqt/testing/WindowTest.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace segqt::testing;

// Both windows, in whatever fonts and scale the run was given: with the font the program picks
// and with DejaVu alone, at scale 1, 1.5 and 2 (where the offscreen screen of 800x600 is
// 400x300 of Qt's pixels, too narrow for the window at its layout's place).
template <typename Form> class WholeTextTest : public WindowTest<Form> {};

using Forms = ::testing::Types<partcut::Form1, partjoin::Form1>;
TYPED_TEST_SUITE(WholeTextTest, Forms);

// Who draws the title bar: the desktop, or the window itself where the desktop draws none.
struct TitleBar {
    const char* name;
    bool own;
};
constexpr TitleBar TitleBars[] = {{"the desktop's title bar", false}, {"its own title bar", true}};

TYPED_TEST(WholeTextTest, EveryTextOfTheWindowIsWhole) {
    for (const TitleBar& bar : TitleBars) {
        SCOPED_TRACE(bar.name);
        TestPump pump;
        TypeParam window{this->dialog, this->messages, pump};
        if (bar.own) {
            window.AddOwnTitleBar(new segqt::OwnTitleBar(window));
        }
        window.show();
        SCOPED_TRACE(QFontInfo(window.font()).family().toStdString() + " at " +
                     std::to_string(window.font().pointSizeF()) + " pt");
        ExpectWholeTexts(window);
        this->messages.shown.clear();
        this->Button(window, "Command1")->click(); // the empty path: a code to show
        ASSERT_EQ(this->messages.shown.size(), 1u);
        ExpectWholeTexts(window);
    }
}

// At every scale the window starts on its screen whole: at its layout's place (159,136) where
// it fits, else moved along the axis that does not fit until it meets the screen's edge.
TYPED_TEST(WholeTextTest, TheWindowStartsOnItsScreenWhole) {
    TestPump pump;
    TypeParam window{this->dialog, this->messages, pump};
    const QPoint layoutPlace(159, 136);
    ASSERT_EQ(window.geometry().topLeft(), layoutPlace) << "before it is shown";
    window.show();
    const QRect room = window.screen()->availableGeometry();
    const QRect placed = window.frameGeometry();
    SCOPED_TRACE("on a screen of " + std::to_string(room.width()) + "x" +
                 std::to_string(room.height()));
    EXPECT_TRUE(room.contains(placed)) << placed.x() << "," << placed.y();
    const QPoint client = window.geometry().topLeft();
    EXPECT_TRUE(client.x() == layoutPlace.x() || placed.right() == room.right()) << client.x();
    EXPECT_TRUE(client.y() == layoutPlace.y() || placed.bottom() == room.bottom()) << client.y();
}

// The message box speaks in the window's font, and is wide enough for its title beside a
// window manager's buttons, or in its own title bar.
TYPED_TEST(WholeTextTest, MessageBoxTitleAndTextAreWhole) {
    this->form.show();
    for (const TitleBar& bar : TitleBars) {
        SCOPED_TRACE(bar.name);
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspected = true;
            EXPECT_EQ(box->font(), this->form.font());
            QFont titleFont = box->font();
            titleFont.setBold(true);
            const QFontMetrics title(titleFont);
            EXPECT_GE(box->width(),
                      title.horizontalAdvance(box->windowTitle()) + 3 * title.height());
            EXPECT_EQ(box->findChild<segqt::OwnTitleBar*>() != nullptr, bar.own);
            ExpectWholeTexts(*box);
            box->accept();
        });
        segqt::MessageBox(bar.own).Show(&this->form, QStringLiteral("An error occured!"),
                                        QStringLiteral("Kalvoro Splitter"));
        EXPECT_TRUE(inspected);
    }
}

} // namespace
