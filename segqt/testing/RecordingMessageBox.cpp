#include "segqt/testing/RecordingMessageBox.h"

#include <QWidget>

namespace segqt::testing {

void RecordingMessageBox::Show(QWidget*, const QString& text, const QString& title) {
    shown.push_back({text, title});
}

} // namespace segqt::testing
