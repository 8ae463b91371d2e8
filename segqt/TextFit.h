#pragma once

#include <QFont>
#include <QString>
#include <QtGlobal>
#include <vector>

class QLabel;
class QWidget;

namespace segqt {

// A label that keeps its place and takes its size from its text, and the widest text it will
// show (its present text when empty).
struct SizedLabel {
    QLabel* label;
    QString widest;
};

// Gives `window` the largest font, from its own size down to `smallest` points in quarter
// points, in which each label fits before its neighbour (the nearest control to its right on
// its line, or its container's edge) and every button and frame of the window shows its whole
// caption; then sizes each label to its text. Where nothing fits, the smallest font stays.
void FitTexts(QWidget& window, const std::vector<SizedLabel>& labels, qreal smallest);

// `font` at the largest size, from its own down to `smallest` points in quarter points, in which
// `text` takes at most `room` pixels on `widget`; the smallest where none does.
QFont FontFitting(const QWidget& widget, QFont font, const QString& text, int room, qreal smallest);

// Sizes `label` to its text in its font.
void SizeToText(QLabel& label);

} // namespace segqt
