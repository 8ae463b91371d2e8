#include "segqt/MessageBox.h"

#include <QMessageBox>

namespace segqt {

void MessageBox::Show(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace segqt
