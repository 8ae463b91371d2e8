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

// Shows `dialog` titled `title` with no file name preset; the chosen path, or empty text.
QString AskForFile(OpenFileDialog& dialog, QWidget* parent, const QString& title);

} // namespace segqt
