#include "segqt/OpenFileDialog.h"

#include <QFileDialog>

namespace segqt {

QString OpenFileDialog::AskForFile(QWidget* parent, const QString& title) {
    return QFileDialog::getOpenFileName(parent, title, QString());
}

} // namespace segqt
