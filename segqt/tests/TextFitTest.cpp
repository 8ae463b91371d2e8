#include "segqt/TextFit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <QtMath>
#include <gtest/gtest.h>
#include <string>

namespace {

int Width(const QWidget& widget, const QString& text) {
    return qCeil(QFontMetricsF(widget.font(), &widget).horizontalAdvance(text));
}

// A line of the layouts: a label at x 10 with a box after it, and a button below. The label's
// room and the button's width are given as parts of what their texts take at 8 points.
struct Line {
    Line(double labelRoom, double buttonRoom, const QString& caption = QStringLiteral("Split File"))
        : label(QStringLiteral("Filename:"), &window), box(&window), button(caption, &window) {
        window.resize(400, 100);
        QFont font;
        font.setPointSizeF(8);
        window.setFont(font);
        room = qFloor(labelRoom * Width(label, label.text()));
        label.setGeometry(10, 10, 5, 5);
        box.setGeometry(10 + room, 8, 100, 20);
        button.setGeometry(10, 50, 200, 25);
        const int margins = button.width() - CaptionRoom();
        button.resize(margins + qFloor(buttonRoom * Width(button, button.text())), 25);
    }
    int CaptionRoom() const {
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        return button.style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, &button)
            .width();
    }
    bool Fits() const {
        return Width(label, label.text()) <= room && Width(button, button.text()) <= CaptionRoom();
    }
    QWidget window;
    QLabel label;
    QLineEdit box;
    QPushButton button;
    int room = 0;
};

// The font stays where everything fits; otherwise it is the largest, in quarter points, in which
// the label ends before its box and the button shows its caption; where nothing fits it stays
// at the smallest. Labels take the size of their text in the font chosen.
TEST(TextFitTest, PicksTheLargestFontInWhichEveryTextFits) {
    const struct {
        const char* what;
        double labelRoom;
        double buttonRoom;
        qreal largest; // the font may not exceed it
        bool fits;
    } cases[] = {
        {"room to spare", 1.5, 1.5, 8.0, true},
        {"a label that needs a smaller font", 0.8, 1.5, 7.75, true},
        {"a button caption that needs a smaller font", 1.5, 0.8, 7.75, true},
        {"a label that never fits", 0.1, 1.5, 5.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Line line(c.labelRoom, c.buttonRoom);
        segqt::FitTexts(line.window, {{&line.label, QString()}}, 5.0);
        const qreal chosen = line.window.font().pointSizeF();
        EXPECT_LE(chosen, c.largest);
        EXPECT_EQ(line.label.size(),
                  QSize(Width(line.label, line.label.text()),
                        qCeil(QFontMetricsF(line.label.font(), &line.label).height())));
        if (!c.fits) {
            EXPECT_EQ(chosen, 5.0);
            continue;
        }
        EXPECT_TRUE(line.Fits());
        if (c.largest == 8.0) {
            EXPECT_EQ(chosen, 8.0);
        } else {
            QFont larger = line.window.font();
            larger.setPointSizeF(chosen + 0.25);
            line.window.setFont(larger);
            EXPECT_FALSE(line.Fits())
                << "a quarter point more would have fitted too, at " << chosen;
        }
    }
}

// A label keeps room for the widest text it will show, not only for the one it shows now.
TEST(TextFitTest, LeavesRoomForALabelsWidestText) {
    Line widest(1.5, 1.5);
    widest.label.setText(QString());
    const QString wide = QStringLiteral("Filename: and more text besides");
    const int room = Width(widest.window, wide) - 1; // too narrow at 8 points
    widest.box.move(10 + room, 8);
    segqt::FitTexts(widest.window, {{&widest.label, wide}}, 5.0);
    EXPECT_LT(widest.window.font().pointSizeF(), 8.0);
    EXPECT_LE(Width(widest.label, wide), room);
    EXPECT_EQ(widest.label.width(), 0) << "sized to the text it shows";
}

} // namespace
