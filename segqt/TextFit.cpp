#include "segqt/TextFit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtMath>
#include <algorithm>

namespace segqt {
namespace {

constexpr qreal PointStep = 0.25;

// The width `text` takes in `widget`'s font, in whole pixels.
int TextWidth(const QWidget& widget, const QString& text) {
    return qCeil(QFontMetricsF(widget.font(), &widget).horizontalAdvance(text));
}

// How far `label` may reach: to its container's edge, or to the nearest control on its line.
int Room(const QLabel& label) {
    const QRect place = label.geometry();
    const QWidget* container = label.parentWidget();
    int room = container->contentsRect().right() + 1 - place.left();
    for (const auto* other : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect there = other->geometry();
        if (other != &label && there.left() > place.left() && there.top() <= place.bottom() &&
            there.bottom() >= place.top()) {
            room = std::min(room, there.left() - place.left());
        }
    }
    return room;
}

struct Fitting {
    const QLabel* label;
    QString widest;
    int room;
};

bool TextsFit(const QWidget& window, const std::vector<Fitting>& labels) {
    for (const Fitting& text : labels) {
        if (TextWidth(*text.label, text.widest) > text.room) {
            return false;
        }
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (TextWidth(*button, button->text()) > contents.width()) {
            return false;
        }
    }
    for (const QGroupBox* frame : window.findChildren<QGroupBox*>()) {
        // The title stands inset by the frame's corner on each side.
        if (TextWidth(*frame, frame->title()) + 2 * TextWidth(*frame, QStringLiteral("M")) >
            frame->width()) {
            return false;
        }
    }
    return true;
}

} // namespace

void FitTexts(QWidget& window, const std::vector<SizedLabel>& labels, qreal smallest) {
    std::vector<Fitting> fitting;
    for (const SizedLabel& sized : labels) {
        fitting.push_back({sized.label, sized.widest.isEmpty() ? sized.label->text() : sized.widest,
                           Room(*sized.label)});
    }
    QFont chosen = window.font();
    for (qreal points = chosen.pointSizeF(); points >= smallest; points -= PointStep) {
        chosen.setPointSizeF(points);
        window.setFont(chosen);
        if (TextsFit(window, fitting)) {
            break;
        }
    }
    for (const SizedLabel& sized : labels) {
        SizeToText(*sized.label);
    }
}

QFont FontFitting(const QWidget& widget, QFont font, const QString& text, int room,
                  qreal smallest) {
    for (qreal points = font.pointSizeF(); points >= smallest; points -= PointStep) {
        font.setPointSizeF(points);
        if (qCeil(QFontMetricsF(font, &widget).horizontalAdvance(text)) <= room) {
            break;
        }
    }
    return font;
}

void SizeToText(QLabel& label) {
    label.resize(qCeil(QFontMetricsF(label.font(), &label).horizontalAdvance(label.text())),
                 qCeil(QFontMetricsF(label.font(), &label).height()));
}

} // namespace segqt
