#pragma once

class QWidget;

namespace segqt {

// Places `dialog`'s frame (at its present size) centred over the frame in which the window
// manager has put `owner`'s window, kept on the owner's screen, so that a window manager that
// honours a program's placement puts it there too. Does nothing without an owner.
void CentreOver(QWidget& dialog, const QWidget* owner);

} // namespace segqt
