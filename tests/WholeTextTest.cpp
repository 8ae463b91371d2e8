#include "partcut/window/Form1.h"
#include "partjoin/window/Form1.h"
#include "segqt/MessageBox.h"
#include "segqt/testing/WindowChecks.h"
#include "segqt/testing/WindowTest.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace segqt::testing;

// Both windows, in whatever fonts and scale the run was given: with the font the program picks
// and with DejaVu alone, at scale 1, 1.5 and 2.
template <typename Form> class WholeTextTest : public WindowTest<Form> {};

using Forms = ::testing::Types<partcut::Form1, partjoin::Form1>;
TYPED_TEST_SUITE(WholeTextTest, Forms);

TYPED_TEST(WholeTextTest, EveryTextOfTheWindowIsWhole) {
    this->form.show();
    SCOPED_TRACE(QFontInfo(this->form.font()).family().toStdString() + " at " +
                 std::to_string(this->form.font().pointSizeF()) + " pt");
    ExpectWholeTexts(this->form);
    this->Click("Command1"); // the empty path: a code to show
    ASSERT_EQ(this->messages.shown.size(), 1u);
    ExpectWholeTexts(this->form);
}

// The message box speaks in the window's font, and is wide enough for its title beside a
// window manager's buttons.
TYPED_TEST(WholeTextTest, MessageBoxTitleAndTextAreWhole) {
    this->form.show();
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspected = true;
        EXPECT_EQ(box->font(), this->form.font());
        QFont titleFont = box->font();
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        EXPECT_GE(box->width(), title.horizontalAdvance(box->windowTitle()) + 3 * title.height());
        ExpectWholeTexts(*box);
        box->accept();
    });
    segqt::MessageBox().Show(&this->form, QStringLiteral("An error occured!"),
                             QStringLiteral("Kalvoro Splitter"));
    EXPECT_TRUE(inspected);
}

} // namespace
