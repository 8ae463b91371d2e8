#pragma once

class QWidget;

namespace segqt {

// Places `dialog` (at its present size) centred over `owner`'s frame, kept on the owner's
// screen, so that a window manager that honours a program's placement puts it there too. Does
// nothing without an owner.
void CentreOver(QWidget& dialog, const QWidget* owner);

} // namespace segqt
