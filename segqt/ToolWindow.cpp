#include "segqt/ToolWindow.h"

#include "segqt/MessageBox.h"
#include "segqt/ProgramIcon.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <optional>

namespace segqt {
namespace {

// The local path of the one file a drag carries; none for anything else (text, several files,
// a remote URL).
std::optional<QString> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile()) {
        return std::nullopt;
    }
    return data->urls().front().toLocalFile();
}

} // namespace

ToolWindow::ToolWindow(const QString& caption, QRect client, MessageBox& messageBox)
    : messageBox_(messageBox) {
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());
    // The layout was drawn for an 8-point sans serif of Arial's widths; in a wider font the
    // labels' texts would not fit their places.
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Helvetica")});
    font.setPointSize(8);
    setFont(font);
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

void ToolWindow::TakeFileDrops(QLineEdit& pathBox) {
    pathBox_ = &pathBox;
    setAcceptDrops(true);
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        box->installEventFilter(this);
    }
}

void ToolWindow::HandleDrop(QEvent* event) {
    auto* drag = static_cast<QDropEvent*>(event); // enter and move events are drop events too
    const std::optional<QString> file = DroppedFile(drag->mimeData());
    if (!file || pathBox_ == nullptr) {
        drag->ignore();
        return;
    }
    drag->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        pathBox_->setText(*file);
    }
}

void ToolWindow::dragEnterEvent(QDragEnterEvent* event) {
    HandleDrop(event);
}
void ToolWindow::dragMoveEvent(QDragMoveEvent* event) {
    HandleDrop(event);
}
void ToolWindow::dropEvent(QDropEvent* event) {
    HandleDrop(event);
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // A text box would paste a dropped file's URL as text; the window decides instead.
        HandleDrop(event);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    pump_.RequestStop();
    event->accept();
    emit Closed();
}

} // namespace segqt
