#pragma once

#include <QByteArray>
#include <QRgb>
#include <vector>

class QImage;

namespace kalvoro::icons {

// One rectangle of the theme's icon, in pixels of a square `size` wide.
struct Box {
    int x;
    int y;
    int width;
    int height;
    QRgb colour;
};

// The folder of the programs' 32 px picture as the desktop's icon theme shows it: centred in
// its square and about four fifths of it wide, as icon grids draw an application's mark, and
// drawn for each size anew, every edge on a pixel's edge and the outline at least a pixel
// thick, so that it is crisp at every size rather than an enlarged or shrunk picture.
std::vector<Box> ThemeIconBoxes(int size);
// The boxes painted on transparency.
QImage ThemeIconImage(int size);
// The same boxes as an SVG of `size` units, whose renderer is told to keep their edges crisp.
QByteArray ThemeIconSvg(int size);

} // namespace kalvoro::icons
