#include "segqt/testing/FakeOpenFileDialog.h"

namespace segqt::testing {

void FakeOpenFileDialog::ShowOpen(QWidget*) {
    ++shown;
    shownTitle = DialogTitle;
    shownFileName = FileName;
    FileName = answer;
}

} // namespace segqt::testing
