#include "segqt/OpenFileDialog.h"

#include <QFileDialog>

namespace segqt {

void OpenFileDialog::ShowOpen(QWidget* parent) {
    FileName = QFileDialog::getOpenFileName(parent, DialogTitle, FileName);
}

} // namespace segqt
