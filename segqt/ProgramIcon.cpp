#include "segqt/ProgramIcon.h"

#include <QIcon>
#include <QPixmap>

#include "segqt/ProgramIcon.xpm"

namespace segqt {

QIcon ProgramIcon() { return QIcon(QPixmap(program_icon_xpm)); }

} // namespace segqt
