#include "segqt/DialogPlacement.h"

#include "segqt/X11Hints.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace segqt {

void CentreOver(QWidget& dialog, const QWidget* owner) {
    if (owner == nullptr) {
        return;
    }
    const QWidget& window = *owner->window();
    // Qt's own idea of the frame, off until the window manager's events reach it.
    SettledFrame over{window.frameGeometry(), QMargins()};
    over.margins = QMargins(window.geometry().left() - over.frame.left(),
                            window.geometry().top() - over.frame.top(),
                            over.frame.right() - window.geometry().right(),
                            over.frame.bottom() - window.geometry().bottom());
    if (const std::optional<SettledFrame> settled = SettledFrameOf(window)) {
        over = *settled;
    }
    // The dialog's frame, as yet undrawn, taken as wide as its window's; its place is the
    // frame's (Qt asks the window manager for the frame's corner there).
    QRect place(QPoint(), dialog.size().grownBy(over.margins));
    place.moveCenter(over.frame.center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        place.moveLeft(std::clamp(place.left(), room.left(),
                                  std::max(room.left(), room.right() + 1 - place.width())));
        place.moveTop(std::clamp(place.top(), room.top(),
                                 std::max(room.top(), room.bottom() + 1 - place.height())));
    }
    dialog.move(place.topLeft());
}

} // namespace segqt
