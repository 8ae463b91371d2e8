#pragma once

#include <QRect>

class QWidget;

namespace segqt {

// How far `frame` is to be moved, in whole pixels, to lie wholly in `room`: not at all when it
// fits, else as little as brings it within the edge it crossed, and to the room's top or left
// edge where it is the larger. (A scaled frame's edges may lie between Qt's pixels.)
QPoint ShiftInto(QRectF frame, QRect room);

// `frame` moved by ShiftInto.
QRect FittedInto(QRect frame, QRect room);

// Starts `window` wholly on the screen that holds it, whatever the scale and font: placed now,
// before it is mapped, so that its frame as Qt knows it then (on X11 the client area alone)
// fits the screen's free area, and once the X11 window manager has drawn its frame, moved as
// little as that frame needs to fit too (a window manager keeps a program's own position).
// From then on where it goes is the user's. Called when the window is first shown, before its
// native window is mapped.
void StartOnScreen(QWidget& window);

} // namespace segqt
