// Writes the programs' icon for the desktop's icon theme: a PNG at every size the programs' own
// windows carry, and the folder as an SVG of its pixel squares, framed as the PNGs are, all in
// hicolor's layout under the folder given.
#include "segqt/ProgramIcon.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdio>

namespace {

// One rectangle per run of equal pixels in a row; crisp edges, so that a renderer draws the
// squares as squares and does not smooth their seams.
// The view is a square round the folder (`ink`), ThemeIconFill of its width and centred.
QByteArray Svg(const QImage& picture, QRect ink) {
    const double side = ink.width() / segqt::ThemeIconFill;
    QByteArray svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                    "height=\"%1\" viewBox=\"%2 %3 %1 %1\" "
                                    "shape-rendering=\"crispEdges\">\n")
                         .arg(side)
                         .arg(ink.left() - (side - ink.width()) / 2)
                         .arg(ink.top() - (side - ink.height()) / 2)
                         .toUtf8();
    const int n = picture.width();
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n;) {
            const QRgb c = picture.pixel(x, y);
            int end = x + 1;
            while (end < n && picture.pixel(end, y) == c) {
                ++end;
            }
            if (qAlpha(c) != 0) {
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" "
                                      "fill=\"%4\"/>\n")
                           .arg(x)
                           .arg(y)
                           .arg(end - x)
                           .arg(QColor(c).name())
                           .toUtf8();
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}

// The close is checked too: it writes what the file still buffers.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        return false;
    }
    file.close();
    return file.error() == QFileDevice::NoError;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

bool Fail(const QString& what) {
    std::fprintf(stderr, "kalvoro_icon_files: cannot write %s\n", qPrintable(what));
    return false;
}

bool WriteAll(const QString& root) {
    const QString scalable = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(scalable)) {
        return Fail(scalable);
    }
    const QString svg = scalable + QStringLiteral("/kalvoro.svg");
    if (!Write(svg, Svg(segqt::ProgramIconImage(32), segqt::ProgramIconInk()))) {
        return Fail(svg);
    }
    for (const int size : segqt::ProgramIconSizes) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        const QString png = folder + QStringLiteral("/kalvoro.png");
        if (!QDir().mkpath(folder)) {
            return Fail(folder);
        }
        const QByteArray bytes = Png(segqt::ThemeIconImage(size));
        if (bytes.isEmpty() || !Write(png, bytes)) {
            return Fail(png);
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: kalvoro_icon_files HICOLOR-FOLDER\n", stderr);
        return 2;
    }
    return WriteAll(QFile::decodeName(argv[1])) ? 0 : 1;
}
