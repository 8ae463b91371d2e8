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

void CentreOver(QWidget& dialog, const QWidget* owner, std::optional<QMargins> margins) {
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
    QRect place(QPoint(), dialog.size().grownBy(margins.value_or(over.margins)));
    place.moveCenter(over.frame.center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        place.moveLeft(std::clamp(place.left(), room.left(),
                                  std::max(room.left(), room.right() + 1 - place.width())));
        place.moveTop(std::clamp(place.top(), room.top(),
                                 std::max(room.top(), room.bottom() + 1 - place.height())));
    }
    if (margins) {
        // Qt knows that frame too, and places the client area by it.
        dialog.setGeometry(
            QRect(place.topLeft() + QPoint(margins->left(), margins->top()), dialog.size()));
    } else {
        // Its frame's corner, which Qt asks the window manager for.
        dialog.move(place.topLeft());
    }
}

} // namespace segqt
