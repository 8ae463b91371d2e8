#include "segqt/ToolWindow.h"

#include "segqt/MessageBox.h"
#include "segqt/ProgramIcon.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>

namespace segqt {

ToolWindow::ToolWindow(const QString& caption, QRect client, MessageBox& messageBox)
    : messageBox_(messageBox) {
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());
    setGeometry(client);
    setFixedSize(client.size());
}

void ToolWindow::ReportResult(segcore::ResultCode code, QLabel& codeLabel, const QString& success,
                              const QString& title) {
    if (pump_.StopRequested()) {
        return;
    }
    codeLabel.setText(QString::number(code));
    messageBox_.Show(this, code == 0 ? success : QStringLiteral("An error occured!"), title);
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    pump_.RequestStop();
    event->accept();
    emit Closed();
}

} // namespace segqt
