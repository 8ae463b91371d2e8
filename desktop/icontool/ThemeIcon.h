#pragma once

#include <QString>
#include <array>

class QImage;

namespace kalvoro {

// The sizes the icon theme gets the icon in, for menus, docks, switchers and software centres.
inline constexpr std::array<int, 8> ThemeIconSizes{16, 24, 32, 48, 64, 128, 256, 512};

// How much of its square's width the folder takes, as the freedesktop and GNOME icon
// guidelines draw an application icon on their grid.
inline constexpr double ThemeIconFill = 0.8;

// The drawing installed as the scalable icon, in `folder` (desktop/icons).
QString ScalableIconFile(const QString& folder);

// The icon at `size` x `size` pixels, from the hand-drawn pictures in `folder`: below 32 the
// one drawn on a 16-pixel grid, from 32 up the scalable one. The folder's frame is made
// ThemeIconFill of the width, a whole number of pixels, and centred on whole pixels, so that
// its outline's outer edges are sharp at every size. Null when a picture cannot be read.
QImage ThemeIconImage(const QString& folder, int size);

} // namespace kalvoro
