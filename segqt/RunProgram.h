#pragma once

#include "segqt/DisplayServer.h"
#include "segqt/MessageBox.h"
#include "segqt/OpenFileDialog.h"
#include "segqt/OwnTitleBar.h"
#include "segqt/ProgramEnd.h"
#include "segqt/SignalNotice.h"
#include "segqt/ToolWindow.h"
#include "segqt/WindowPump.h"

#include <QApplication>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace segqt {

// The program's window with the system's dialogs, until it closes (0) or a signal ends the
// program (128 + the signal, once the operation under way has stopped).
template <typename Form> int RunWindow() {
    OpenFileDialog dialog;
    MessageBox messageBox(DrawsOwnTitleBar());
    WindowPump pump;
    SignalNotice notice(pump);
    Form form(dialog, messageBox, pump);
    if (DrawsOwnTitleBar()) {
        form.AddOwnTitleBar(new OwnTitleBar(form));
    }
    form.show();
    return QApplication::exec();
}

// A program's whole life: its one window (RunWindow), and then its end, which the display
// connection's teardown does not hold up (EndBeforeDisplayTeardown). `desktopId` names its
// desktop entry; it is the window's Wayland app id and X11 class, by which the desktop finds the
// entry's icon and name for the window.
template <typename Form> int RunProgram(int argc, char* argv[], const char* desktopId) {
    // A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, which the operation
    // reports as any failed write, instead of ending the program with its files open.
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        std::fprintf(stderr, "%s: cannot ignore SIGXFSZ: %s\n", program_invocation_short_name,
                     std::strerror(errno));
    }
    ChooseDisplayServer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(desktopId));
    QApplication::setDesktopFileName(QString::fromLatin1(desktopId));
    const int status = RunWindow<Form>();
    EndBeforeDisplayTeardown(status);
    return status;
}

} // namespace segqt
