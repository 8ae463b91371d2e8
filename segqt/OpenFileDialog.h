#pragma once

#include <QString>

class QWidget;

namespace segqt {

// The system's open-file dialog, titled `title`, with no file name preset: the chosen path, or
// empty text when the user cancelled. Tests replace AskForFile.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;
    virtual QString AskForFile(QWidget* parent, const QString& title);
};

} // namespace segqt
