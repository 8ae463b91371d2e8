// Writes the programs' icon as a PNG, for the desktop's icon theme.
#include "segqt/ProgramIcon.xpm"

#include <QImage>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: kalvoro-icon-png OUTPUT.png\n", stderr);
        return 2;
    }
    const QImage icon(program_icon_xpm);
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
