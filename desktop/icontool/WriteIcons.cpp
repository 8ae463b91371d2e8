// Writes the programs' icon for the desktop's icon theme: a PNG at every size of ThemeIconSizes
// drawn from the hand-drawn pictures, and the scalable picture itself, in hicolor's layout under
// the folder given.
#include "desktop/icontool/ThemeIcon.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdio>

namespace {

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
    return !image.isNull() && image.save(&buffer, "PNG") ? bytes : QByteArray();
}

bool Fail(const QString& what) {
    std::fprintf(stderr, "kalvoro_icon_files: cannot write %s\n", qPrintable(what));
    return false;
}

bool WriteAll(const QString& root, const QString& pictures) {
    const QString scalable = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(scalable)) {
        return Fail(scalable);
    }
    const QString svg = scalable + QStringLiteral("/kalvoro.svg");
    QFile drawing(kalvoro::ScalableIconFile(pictures));
    if (!drawing.open(QIODevice::ReadOnly) || !Write(svg, drawing.readAll())) {
        return Fail(svg);
    }
    for (const int size : kalvoro::ThemeIconSizes) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        const QString png = folder + QStringLiteral("/kalvoro.png");
        if (!QDir().mkpath(folder)) {
            return Fail(folder);
        }
        const QByteArray bytes = Png(kalvoro::ThemeIconImage(pictures, size));
        if (bytes.isEmpty() || !Write(png, bytes)) {
            return Fail(png);
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: kalvoro_icon_files HICOLOR-FOLDER PICTURE-FOLDER\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // draws into images alone: no display needed
    QGuiApplication application(argc, argv);
    return WriteAll(QFile::decodeName(argv[1]), QFile::decodeName(argv[2])) ? 0 : 1;
}
