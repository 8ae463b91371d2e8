#pragma once

#include <QRect>
#include <array>

class QIcon;
class QImage;

namespace segqt {

// The sizes the icon comes in: those icon themes, docks and software centres ask for.
inline constexpr std::array<int, 7> ProgramIconSizes{16, 24, 32, 48, 64, 128, 256};

// The programs' icon, a small yellow folder drawn 32 x 32 in 16 colours, at `size` x `size`
// pixels. Each pixel is the picture's colour averaged over the square that pixel covers (the
// picture's pixels drawn as squares, rendered exactly): at a multiple of 32 that repeats every
// pixel as a whole block, so those sizes stay pixel-sharp; a smaller size merges neighbours
// instead of dropping every other row, so each outline stays.
QImage ProgramIconImage(int size);

// Where the folder lies in the 32 x 32 picture: its opaque pixels' bounds.
QRect ProgramIconInk();

// The icon at every size of ProgramIconSizes, so that a switcher or dock asking for 48 or 256
// pixels gets no enlarged 32 (the icon theme has the folder drawn anew: desktop/icons).
QIcon ProgramIcon();

} // namespace segqt
