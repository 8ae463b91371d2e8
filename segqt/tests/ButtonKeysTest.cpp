#include "segqt/ButtonKeys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <utility>

namespace {

struct KeyWindow {
    KeyWindow() : button(QStringLiteral("Go"), &window), box(&window) {
        box.move(0, 40);
        segqt::PressButtonsWithReturn(window);
    }
    QWidget window;
    QPushButton button;
    QLineEdit box;
};

// Return and keypad Enter click a button once, on their release, as Space does; a key held
// down clicks once; a text box still gets Return for itself and presses no button.
TEST(ButtonKeysTest, ReturnAndEnterPressAButtonAsSpaceDoes) {
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        KeyWindow w;
        QSignalSpy clicks(&w.button, &QPushButton::clicked);
        QTest::keyPress(&w.button, key, modifiers);
        EXPECT_TRUE(w.button.isDown());
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true); // held down
        QCoreApplication::sendEvent(&w.button, &repeat);
        EXPECT_EQ(clicks.count(), 0);
        QTest::keyRelease(&w.button, key, modifiers);
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_FALSE(w.button.isDown());

        QSignalSpy returns(&w.box, &QLineEdit::returnPressed);
        QTest::keyClick(&w.box, key, modifiers);
        EXPECT_EQ(returns.count(), 1) << "the box keeps its own Return";
        EXPECT_EQ(clicks.count(), 1);
    }
}

} // namespace
