#include "segqt/MessageBox.h"

#include "segqt/DialogPlacement.h"
#include "segqt/OwnTitleBar.h"
#include "segqt/X11Hints.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMargins>
#include <QMessageBox>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QString>
#include <algorithm>

namespace segqt {

void MessageBox::Show(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // A title and a close button, as the window has: it is closed, never minimised.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    if (parent != nullptr) {
        box.setFont(parent->font());
    }
    if (ownTitleBar_) {
        // As the window's: Qt's title bar would cut the title and offer minimise and maximise.
        box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        auto* bar = new OwnTitleBar(box);
        QMargins margins = box.layout()->contentsMargins();
        margins.setTop(margins.top() + bar->sizeHint().height());
        box.layout()->setContentsMargins(margins);
    }
    // A window manager elides a title that does not fit beside its buttons; the box is made
    // wide enough for its title in a bold title font, with room for three buttons and an icon.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(std::max(titleFont.pointSizeF(), 10.0));
    const QFontMetrics metrics(titleFont);
    const int width = metrics.horizontalAdvance(title) + 4 * 2 * metrics.height();
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.adjustSize();
    CentreOver(box, parent);
    MarkDialog(box, false, [&](QMargins frame) { CentreOver(box, parent, frame); });
    box.exec();
}

} // namespace segqt
