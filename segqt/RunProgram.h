#pragma once

#include "segqt/MessageBox.h"
#include "segqt/OpenFileDialog.h"
#include "segqt/ToolWindow.h"

#include <QApplication>

namespace segqt {

// A program's whole life: its one window with the system's dialogs, until that window closes.
template <typename Form> int RunProgram(int argc, char* argv[]) {
    QApplication app(argc, argv);
    OpenFileDialog dialog;
    MessageBox messageBox;
    Form form(dialog, messageBox);
    // A tool window does not end the program when it closes; this one must.
    QObject::connect(&form, &ToolWindow::Closed, &app, &QApplication::quit);
    form.show();
    return app.exec();
}

} // namespace segqt
