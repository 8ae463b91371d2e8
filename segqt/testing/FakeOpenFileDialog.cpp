#include "segqt/testing/FakeOpenFileDialog.h"

#include <QWidget>

namespace segqt::testing {

QString FakeOpenFileDialog::AskForFile(QWidget*, const QString& title) {
    ++shown;
    shownTitle = title;
    return answer;
}

} // namespace segqt::testing
