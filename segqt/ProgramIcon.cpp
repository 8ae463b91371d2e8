#include "segqt/ProgramIcon.h"

#include "segqt/ProgramIcon.xpm"

#include <QIcon>
#include <QPixmap>

namespace segqt {

QIcon ProgramIcon() {
    return QIcon(QPixmap(program_icon_xpm));
}

} // namespace segqt
