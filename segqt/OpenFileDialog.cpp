#include "segqt/OpenFileDialog.h"

#include <QFileDialog>

namespace segqt {

void OpenFileDialog::ShowOpen(QWidget* parent) {
    FileName = QFileDialog::getOpenFileName(parent, DialogTitle, FileName);
}

QString AskForFile(OpenFileDialog& dialog, QWidget* parent, const QString& title) {
    dialog.DialogTitle = title;
    dialog.FileName.clear();
    dialog.ShowOpen(parent);
    return dialog.FileName;
}

} // namespace segqt
