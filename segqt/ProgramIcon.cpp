#include "segqt/ProgramIcon.h"

#include "segqt/ProgramIcon.xpm"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// Which of `count` lines (columns or rows) of the folder each of `pixels` pixels shows. Lines
// alike in a row form a run; a run of one gets `thin` pixels, the longer ones share the rest in
// proportion, each at least one.
std::vector<int> LineOfPixel(const std::vector<int>& runs, int pixels, int thin) {
    int single = 0;
    int shared = 0;
    for (const int length : runs) {
        (length == 1 ? single : shared) += length;
    }
    const int rest = pixels - single * thin;
    std::vector<int> lines;
    int first = 0;
    int sharedSoFar = 0;
    for (const int length : runs) {
        int width = thin;
        if (length > 1) {
            // Rounded on the running total, so that the widths add up to the rest.
            const int before = shared == 0 ? 0 : rest * sharedSoFar / shared;
            sharedSoFar += length;
            const int after = shared == 0 ? 0 : rest * sharedSoFar / shared;
            width = std::max(1, after - before);
        }
        for (int i = 0; i < width; ++i) {
            lines.push_back(first + i * length / width);
        }
        first += length;
    }
    return lines;
}

// The lengths of the runs of equal columns (or, transposed, rows) of `ink` in `picture`.
std::vector<int> Runs(const QImage& picture, QRect ink, bool columns) {
    const int count = columns ? ink.width() : ink.height();
    const int across = columns ? ink.height() : ink.width();
    const auto same = [&](int a, int b) {
        for (int i = 0; i < across; ++i) {
            const QPoint pa = columns ? QPoint(ink.left() + a, ink.top() + i)
                                      : QPoint(ink.left() + i, ink.top() + a);
            const QPoint pb = columns ? QPoint(ink.left() + b, ink.top() + i)
                                      : QPoint(ink.left() + i, ink.top() + b);
            if (picture.pixel(pa) != picture.pixel(pb)) {
                return false;
            }
        }
        return true;
    };
    std::vector<int> runs;
    for (int line = 0; line < count; ++line) {
        if (line > 0 && same(line - 1, line)) {
            ++runs.back();
        } else {
            runs.push_back(1);
        }
    }
    return runs;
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

QImage ThemeIconImage(int size) {
    const QImage picture = Picture();
    const QRect ink = ProgramIconInk();
    const double scale = size * ThemeIconFill / ink.width();
    const int thin = std::max(1, static_cast<int>(std::lround(scale)));
    const std::vector<int> columns = LineOfPixel(
        Runs(picture, ink, true), static_cast<int>(std::lround(ink.width() * scale)), thin);
    const std::vector<int> rows = LineOfPixel(
        Runs(picture, ink, false), static_cast<int>(std::lround(ink.height() * scale)), thin);
    const int width = std::min(size, static_cast<int>(columns.size()));
    const int height = std::min(size, static_cast<int>(rows.size()));
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int left = (size - width) / 2;
    const int top = (size - height) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(left + x, top + y,
                           picture.pixel(ink.left() + columns[x], ink.top() + rows[y]));
        }
    }
    return image;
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
