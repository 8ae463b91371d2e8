// Writes the programs' icon for the desktop's icon theme: a PNG at every size the programs' own
// windows carry, and an SVG, all in hicolor's layout under the folder given.
#include "desktop/icontool/ThemeIcon.h"
#include "segqt/ProgramIcon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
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
    if (!Write(svg, kalvoro::icons::ThemeIconSvg(segqt::ProgramIconSizes.back()))) {
        return Fail(svg);
    }
    for (const int size : segqt::ProgramIconSizes) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        const QString png = folder + QStringLiteral("/kalvoro.png");
        if (!QDir().mkpath(folder)) {
            return Fail(folder);
        }
        const QByteArray bytes = Png(kalvoro::icons::ThemeIconImage(size));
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
