#pragma once

class QWidget;

namespace segqt {

// Tells an X11 window manager what a fixed tool window is, on its native window before it is
// mapped: no taskbar button, and the Motif hints move and close only (no resize, minimise or
// maximise). Does nothing on any other platform; Wayland has no such hints.
void MarkFixedToolWindow(QWidget& window);

} // namespace segqt
