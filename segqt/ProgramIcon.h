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

// How much of its square's width the folder takes in the icon theme's pictures, as the
// freedesktop and GNOME icon guidelines draw an application icon on their grid.
inline constexpr double ThemeIconFill = 0.8;

// Where the folder lies in the 32 x 32 picture: its opaque pixels' bounds.
QRect ProgramIconInk();

// The icon for the desktop's icon theme (menus, docks, switchers, software centres) at `size`
// x `size` pixels: the picture's folder alone, ThemeIconFill of the width and centred. Each of
// the folder's runs of like columns (and rows) becomes a whole number of pixels, a single one
// (an outline, an edge) as many as its neighbours get for one, so that every size keeps each
// outline, of one thickness, in the picture's own colours with crisp edges; at a whole scale
// it is the folder with each pixel repeated as a block.
QImage ThemeIconImage(int size);

// The icon at every size of ProgramIconSizes, the same pictures the icon theme gets, so that a
// switcher or dock asking for 48 or 256 pixels gets no enlarged 32.
QIcon ProgramIcon();

} // namespace segqt
