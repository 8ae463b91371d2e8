#include "segqt/DialogPlacement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace segqt {

void CentreOver(QWidget& dialog, const QWidget* owner) {
    if (owner == nullptr) {
        return;
    }
    const QRect over = owner->frameGeometry();
    QRect place(QPoint(), dialog.size());
    place.moveCenter(over.center());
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
