#pragma once

#include <QString>

class QWidget;

namespace segqt {

// The system's open-file dialog: set DialogTitle and FileName, call ShowOpen, read FileName
// (empty when the user cancelled). Tests replace ShowOpen.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;
    virtual void ShowOpen(QWidget* parent);

    QString DialogTitle;
    QString FileName;
};

} // namespace segqt
