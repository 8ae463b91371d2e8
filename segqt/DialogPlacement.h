#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace segqt {

// Places `dialog`'s frame (at its present size, grown by `margins`, the frame the window manager
// draws round the dialog) centred over the frame in which the window manager has put `owner`'s
// window, kept on the owner's screen, so that a window manager that honours a program's
// placement puts it there too. Until the dialog's own margins are known, its frame is taken to
// be as wide as its window's. Does nothing without an owner.
void CentreOver(QWidget& dialog, const QWidget* owner,
                std::optional<QMargins> margins = std::nullopt);

} // namespace segqt
