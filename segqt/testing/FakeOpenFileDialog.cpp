#include "segqt/testing/FakeOpenFileDialog.h"

namespace segqt::testing {

QString FakeOpenFileDialog::AskForFile(QWidget*, const QString& title) {
    ++shown;
    shownTitle = title;
    return answer;
}

} // namespace segqt::testing
