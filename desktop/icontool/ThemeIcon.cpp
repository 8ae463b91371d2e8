#include "desktop/icontool/ThemeIcon.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>
#include <cmath>

namespace kalvoro {
namespace {

// A drawing and where the folder's frame (its outline's outer edges) lies in its units.
struct Drawing {
    const char* file;
    QRectF frame;
};
constexpr Drawing Small{"kalvoro-small.svg", {1, 3, 13, 9}};
constexpr Drawing Scalable{"kalvoro.svg", {6, 14, 52, 36}};

} // namespace

QString ScalableIconFile(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(Scalable.file);
}

QImage ThemeIconImage(const QString& folder, int size) {
    const Drawing& drawing = size < 32 ? Small : Scalable;
    QSvgRenderer renderer(folder + QLatin1Char('/') + QLatin1String(drawing.file));
    if (!renderer.isValid()) {
        return {};
    }
    const auto width = static_cast<int>(std::lround(size * ThemeIconFill));
    const auto height =
        static_cast<int>(std::lround(width * drawing.frame.height() / drawing.frame.width()));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.setViewBox(drawing.frame);
    renderer.render(&painter, QRectF((size - width) / 2, (size - height) / 2, width, height));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace kalvoro
