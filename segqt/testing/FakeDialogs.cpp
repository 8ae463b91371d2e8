#include "segqt/testing/FakeDialogs.h"

namespace segqt::testing {

void FakeOpenFileDialog::ShowOpen(QWidget*) {
    ++shown;
    shownTitle = DialogTitle;
    shownFileName = FileName;
    FileName = answer;
}

void RecordingMessageBox::Show(QWidget*, const QString& text, const QString& title) {
    shown.push_back({text, title});
}

} // namespace segqt::testing
