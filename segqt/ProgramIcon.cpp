#include "segqt/ProgramIcon.h"

#include "segqt/ProgramIcon.xpm"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdint>

namespace segqt {

namespace {

// The part of [a0, a1) that [b0, b1) covers.
std::int64_t Overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    const std::int64_t lo = a0 > b0 ? a0 : b0;
    const std::int64_t hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
}

QImage Picture() {
    return QImage(program_icon_xpm).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QRect ProgramIconInk() {
    const QImage picture = Picture();
    QRect ink;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) != 0) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

QImage ProgramIconImage(int size) {
    const QImage picture = Picture();
    const int n = picture.width(); // square
    if (size == n) {
        return picture;
    }
    // On a grid of n * size units per side a target pixel spans n units and a picture pixel
    // size units, so every overlap is a whole number and the average exact up to rounding.
    QImage image(size, size, QImage::Format_ARGB32);
    const std::int64_t area = std::int64_t{n} * n;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::int64_t alpha = 0;
            std::int64_t red = 0;
            std::int64_t green = 0;
            std::int64_t blue = 0;
            for (int py = y * n / size; py < n && py * size < (y + 1) * n; ++py) {
                const std::int64_t h = Overlap(y * n, (y + 1) * n, py * size, (py + 1) * size);
                for (int px = x * n / size; px < n && px * size < (x + 1) * n; ++px) {
                    const std::int64_t w = Overlap(x * n, (x + 1) * n, px * size, (px + 1) * size);
                    const QRgb c = picture.pixel(px, py);
                    // Weighted by opacity too, so transparency lends the edge no colour.
                    const std::int64_t weight = w * h * qAlpha(c);
                    alpha += weight;
                    red += weight * qRed(c);
                    green += weight * qGreen(c);
                    blue += weight * qBlue(c);
                }
            }
            if (alpha == 0) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
                continue;
            }
            const auto channel = [alpha](std::int64_t sum) {
                return static_cast<int>((sum + alpha / 2) / alpha);
            };
            image.setPixel(x, y,
                           qRgba(channel(red), channel(green), channel(blue),
                                 static_cast<int>((alpha + area / 2) / area)));
        }
    }
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : ProgramIconSizes) {
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    }
    return icon;
}

} // namespace segqt
