#pragma once

class QIcon;

namespace segqt {

// The programs' icon: a small yellow folder, 32 x 32 in 16 colours.
QIcon ProgramIcon();

} // namespace segqt
