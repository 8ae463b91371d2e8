#pragma once

#include <QMargins>
#include <QRect>
#include <functional>
#include <optional>

class QString;
class QWidget;

namespace segqt {

// Where an X11 window manager has put a window and how wide a frame it drew round it.
struct SettledFrame {
    QRect frame;      // on the screen
    QMargins margins; // from the client area out to the frame's edges
    QRect client{};   // on the screen, as X has it (Qt learns it later)
    QRectF exact{};   // the frame in Qt's coordinates unrounded (they are scaled pixels of X)
};

// `window`'s frame as X tells it now (its place on the root window and the window manager's
// _NET_FRAME_EXTENTS), which Qt learns only from later events, late on a busy machine. None
// on any other platform, for a window not shown, or before the window manager has framed it.
std::optional<SettledFrame> SettledFrameOf(const QWidget& window);

// Whether the Alt+Tab switcher of the X11 window manager named `windowManager` (the
// _NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window) still lists a normal window that skips
// the taskbar. Only there may a window go without a taskbar button: elsewhere it could not be
// found again once covered or minimised.
bool SwitcherListsSkipTaskbarWindows(const QString& windowManager);

// Tells an X11 window manager what the program's fixed window is, on its native window before
// it is mapped: the Motif hints move and close only (no resize, minimise or maximise); no
// taskbar button where the running window manager's switcher still lists such a window; and
// the desktop entry it belongs to (QGuiApplication::desktopFileName), as GNOME and KDE match
// windows to entries. Does nothing on any other platform; Wayland has no such hints.
void MarkFixedWindow(QWidget& window);

// What a dialog's frame is as the window manager tells it, in Qt's pixels.
using FrameKnown = std::function<void(QMargins)>;

// The same for a dialog of the program (its message box, its file dialog): moved (and resized
// if `resizable`) and closed only, and never a taskbar button of its own, as it belongs to the
// window it is transient for, which the window manager raises and focuses it with.
// The hints are written when the dialog is shown, after Qt has written its own for the modality.
// Then, before the dialog is mapped, the window manager is asked which frame it will draw round
// it (_NET_REQUEST_FRAME_EXTENTS, answered from those hints): `framed` gets its margins there
// once answered, and again should the window manager set others (_NET_FRAME_EXTENTS) until it
// has framed the mapped dialog; a resizable dialog may get a thicker frame than its window.
void MarkDialog(QWidget& dialog, bool resizable = false, FrameKnown framed = {});

} // namespace segqt
