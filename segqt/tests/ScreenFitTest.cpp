#include "segqt/ScreenFit.h"

#include "segqt/testing/PrintQString.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A frame stays where it is when it fits the room, and is moved as little as it takes when it
// does not; one larger than the room goes to its top or left edge.
TEST(ScreenFitTest, MovesAFrameOnlyAsFarAsTheRoomNeeds) {
    const QRect room(0, 0, 320, 256);
    struct Case {
        const char* what;
        QRect frame;
        QRect room;
        QPoint placed;
    };
    const Case cases[] = {
        {"fits", {159, 100, 150, 100}, room, {159, 100}},
        {"touches the right and bottom edges", {170, 156, 150, 100}, room, {170, 156}},
        {"past the right edge", {200, 100, 150, 100}, room, {170, 100}},
        {"past the bottom edge", {159, 200, 150, 100}, room, {159, 156}},
        {"past both", {159, 136, 259, 157}, room, {61, 99}},
        {"left of and above the screen", {-20, -5, 150, 100}, room, {0, 0}},
        {"wider than the screen", {159, 100, 400, 100}, room, {0, 100}},
        {"larger than the screen", {159, 136, 400, 300}, room, {0, 0}},
        {"below a top panel", {10, 5, 150, 100}, {0, 30, 320, 226}, {10, 30}},
        {"on a screen to the right", {1500, 900, 150, 100}, {1280, 0, 1024, 768}, {1500, 668}},
        {"left of a screen to the right", {1200, 100, 150, 100}, {1280, 0, 1024, 768}, {1280, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(segqt::FittedInto(c.frame, c.room), QRect(c.placed, c.frame.size()));
    }
}

// As a window's first show does: its native window made, not yet mapped.
void Start(QWidget& window) {
    window.winId();
    segqt::StartOnScreen(window);
    window.show();
}

// A scaled frame (four device pixels to one of Qt's) whose edge lies a device pixel past the
// screen's is moved a whole pixel of Qt's; one a device pixel inside stays.
TEST(ScreenFitTest, MovesAScaledFrameByWholePixels) {
    const QRect room(0, 0, 320, 256);
    EXPECT_EQ(segqt::ShiftInto(QRectF(62.75, 100, 257.5, 156.25), room), QPoint(-1, -1));
    EXPECT_EQ(segqt::ShiftInto(QRectF(62.25, 99.5, 257.5, 156.25), room), QPoint(0, 0));
    EXPECT_EQ(segqt::ShiftInto(QRectF(-0.25, 0.25, 257.5, 156.25), room), QPoint(1, 0));
}

// Before it is mapped, a window is placed on its screen's free part, frame and all (the offscreen
// platform draws one of 2 pixels): where it fits, at its place; else moved just enough, or to
// the top-left corner when it is larger. (The frame an X11 window manager draws is fitted once
// it is known.)
TEST(ScreenFitTest, StartsAWindowOnItsScreen) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(room.width(), 300);
    ASSERT_GT(room.height(), 200);
    const QSize size(257, 151);
    {
        QWidget window;
        window.setGeometry(QRect(QPoint(159, 136), size));
        Start(window);
        EXPECT_EQ(window.geometry(), QRect(QPoint(159, 136), size)) << "where it fits";
    }
    {
        QWidget window;
        window.setGeometry(QRect(room.bottomRight() - QPoint(100, 50), size));
        Start(window);
        EXPECT_GT(window.frameGeometry().width(), size.width()) << "a frame of some width";
        EXPECT_EQ(window.frameGeometry().bottomRight(), room.bottomRight()) << "past the corner";
    }
    {
        QWidget window;
        window.setGeometry(QRect(room.topLeft() + QPoint(5, 5), room.size() * 2));
        Start(window);
        EXPECT_EQ(window.frameGeometry().topLeft(), room.topLeft()) << "larger than the screen";
    }
}

} // namespace
