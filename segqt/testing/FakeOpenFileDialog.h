#pragma once

#include "segqt/OpenFileDialog.h"
#include "segqt/testing/PrintQString.h"

#include <QString>
#include <QWidget>

namespace segqt::testing {

// Answers with `answer` (empty: the user cancelled) and remembers how it was shown.
class FakeOpenFileDialog : public OpenFileDialog {
public:
    QString AskForFile(QWidget* parent, const QString& title) override;

    QString answer;
    QString shownTitle;
    int shown = 0;
};

} // namespace segqt::testing
