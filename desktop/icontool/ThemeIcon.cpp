#include "desktop/icontool/ThemeIcon.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kalvoro::icons {
namespace {

// The picture's folder, 19 x 13 of its pixels: a tab 8 wide over the body's left, the body below
// from its third row; a one-pixel outline whose upper corners are cut.
constexpr int FolderWidth = 19;
constexpr int FolderHeight = 13;
constexpr int TabWidth = 8;
constexpr int BodyTop = 2;
// Its two colours, as the picture has them.
constexpr QRgb Outline = 0xff000000;
constexpr QRgb Fill = 0xffffff00;
// Of the square's width, as the freedesktop and GNOME icon grids draw an application's mark.
constexpr double Share = 0.8;

} // namespace

std::vector<Box> ThemeIconBoxes(int size) {
    const int width = static_cast<int>(std::lround(Share * size));
    const double scale = static_cast<double>(width) / FolderWidth;
    const auto at = [scale](int units) { return static_cast<int>(std::lround(units * scale)); };
    const int t = std::max(1, at(1)); // the outline
    // Each part keeps a row of its own at the smallest sizes: the tab a row of yellow, the
    // body at least one.
    const int tab = at(TabWidth);
    const int top = std::max(at(BodyTop), 2 * t);
    const int height = std::max(at(FolderHeight), top + 3 * t);
    const int x = (size - width) / 2;
    const int y = (size - height) / 2;
    const auto box = [x, y](int left, int upper, int right, int lower, QRgb colour) {
        return Box{x + left, y + upper, right - left, lower - upper, colour};
    };
    return {box(t, 0, tab - t, t, Outline),                  // the tab's top
            box(0, t, t, height, Outline),                   // the left side
            box(tab - t, t, tab, top, Outline),              // the tab's right side
            box(tab, top, width - t, top + t, Outline),      // the body's top
            box(width - t, top + t, width, height, Outline), // the right side
            box(0, height - t, width, height, Outline),      // the bottom
            box(t, t, tab - t, top, Fill),                   // inside the tab
            box(t, top, tab, top + t, Fill),                 // where the tab opens into the body
            box(t, top + t, width - t, height - t, Fill)};   // inside the body
}

QImage ThemeIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (const Box& b : ThemeIconBoxes(size)) {
        for (int row = b.y; row < b.y + b.height; ++row) {
            for (int column = b.x; column < b.x + b.width; ++column) {
                image.setPixel(column, row, b.colour);
            }
        }
    }
    return image;
}

QByteArray ThemeIconSvg(int size) {
    QByteArray svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                    "height=\"%1\" viewBox=\"0 0 %1 %1\" "
                                    "shape-rendering=\"crispEdges\">\n")
                         .arg(size)
                         .toUtf8();
    for (const Box& b : ThemeIconBoxes(size)) {
        if (b.width <= 0 || b.height <= 0) {
            continue;
        }
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                   .arg(b.x)
                   .arg(b.y)
                   .arg(b.width)
                   .arg(b.height)
                   .arg(QColor(b.colour).name())
                   .toUtf8();
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace kalvoro::icons
