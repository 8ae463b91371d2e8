#include "segqt/OwnTitleBar.h"

#include "segqt/testing/WindowChecks.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A window as the program's is where the desktop draws no title bar: frameless, its own bar
// along its top.
struct BarWindow : QWidget {
    explicit BarWindow(const QString& title) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowTitle(title);
        resize(257, 151);
        bar = new segqt::OwnTitleBar(*this);
    }
    segqt::OwnTitleBar* bar;
};

// Whether `window` comes to have the keyboard. (Qt's qWaitForWindowActive waits only for the
// window to be shown where the platform says it cannot activate a window, as on Wayland.)
bool GetsTheKeyboard(QWidget& window) {
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; },
                           segqt::testing::WindowWait);
}

// The colour the bar is painted in, left of its title, where nothing else is drawn.
QColor BarColour(QWidget& bar) {
    return bar.grab().toImage().pixelColor(2, bar.height() / 2);
}

QColor TitleColour(QWidget& bar) {
    return bar.findChild<QLabel*>(QStringLiteral("Title"))->palette().color(QPalette::WindowText);
}

// The bar shows whether its window has the keyboard in the desktop's colours: the active
// group's selection while it has it, the inactive group's otherwise, and follows the keyboard
// to another window and back. (Qt's own styles make the inactive selection the active one, so
// the colours here are the desktop's, none a style would pick by itself.)
TEST(OwnTitleBarTest, ShowsActiveAndInactiveInTheDesktopsColours) {
    const QPalette before = QApplication::palette();
    QPalette desktop = before;
    const QColor activeBar(200, 30, 120);
    const QColor activeTitle(250, 240, 20);
    const QColor inactiveBar(40, 150, 90);
    const QColor inactiveTitle(10, 20, 160);
    desktop.setColor(QPalette::Active, QPalette::Highlight, activeBar);
    desktop.setColor(QPalette::Active, QPalette::HighlightedText, activeTitle);
    desktop.setColor(QPalette::Inactive, QPalette::Mid, inactiveBar);
    desktop.setColor(QPalette::Inactive, QPalette::WindowText, inactiveTitle);
    QApplication::setPalette(desktop);

    BarWindow window(QStringLiteral("Kalvoro - Splitter"));
    std::unique_ptr<QWidget> other;
    struct Step {
        const char* name;
        std::function<bool()> act; // false: the keyboard never went where it was to go
        bool active;
    };
    const Step steps[] = {
        {"shown, with the keyboard",
         [&] {
             window.show();
             return GetsTheKeyboard(window);
         },
         true},
        {"another window took the keyboard",
         [&] {
             other = std::make_unique<QWidget>();
             other->setWindowTitle(QStringLiteral("Another"));
             other->resize(200, 100);
             other->show();
             other->activateWindow();
             return GetsTheKeyboard(*other) && !window.isActiveWindow();
         },
         false},
        {"the keyboard back once the other closed",
         [&] {
             other.reset();
             window.activateWindow(); // where the desktop does not hand it back itself
             return GetsTheKeyboard(window);
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.act()) << "the keyboard did not go where it was sent";
        EXPECT_EQ(BarColour(*window.bar), step.active ? activeBar : inactiveBar)
            << BarColour(*window.bar).name().toStdString();
        EXPECT_EQ(TitleColour(*window.bar), step.active ? activeTitle : inactiveTitle)
            << TitleColour(*window.bar).name().toStdString();
    }

    QApplication::setPalette(before);
}

} // namespace
