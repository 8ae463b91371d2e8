#pragma once

#include "segqt/MessageBox.h"
#include "segqt/OpenFileDialog.h"
#include "segqt/testing/PrintQString.h"

#include <QString>
#include <functional>
#include <vector>

namespace segqt::testing {

// Answers with `answer` (empty: the user cancelled) and remembers the title it was shown with.
class FakeOpenFileDialog : public OpenFileDialog {
public:
    void ShowOpen(QWidget* parent) override;

    QString answer;
    QString shownTitle;
    QString shownFileName;
    int shown = 0;
};

struct ShownMessage {
    QString text;
    QString title;
};

// Remembers every message instead of showing it.
class RecordingMessageBox : public MessageBox {
public:
    void Show(QWidget* parent, const QString& text, const QString& title) override;

    std::vector<ShownMessage> shown;
};

} // namespace segqt::testing
