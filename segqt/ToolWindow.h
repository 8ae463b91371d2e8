#pragma once

#include "segcore/ResultCode.h"
#include "segqt/WindowPump.h"

#include <QRect>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMimeData;

namespace segqt {

class MessageBox;

// What both program windows share: a fixed tool window with the program icon, placed by its
// client area; the pump its routine runs with; and the way a result reaches the user.
class ToolWindow : public QWidget {
    Q_OBJECT

public:
    // The window's own pump; it stops every operation once the window is closed.
    WindowPump& Pump() { return pump_; }

signals:
    // The window was closed; the program should end.
    void Closed();

protected:
    // `client` is the client area's place on the screen, in pixels.
    ToolWindow(const QString& caption, QRect client, MessageBox& messageBox);

    // Shows `code` in `codeLabel` and tells the user, titled `title`: `success` on 0,
    // the error message otherwise. Nothing at all once the window is closed.
    void ReportResult(segcore::ResultCode code, QLabel& codeLabel, const QString& success,
                      const QString& title);

    // A local file dropped anywhere on the window, its text boxes included, puts its path into
    // `pathBox`; any other drop is refused and changes nothing.
    void TakeFileDrops(QLineEdit& pathBox);

    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes a drag or drop event on the window or a text box that carries one local file.
    void HandleDrop(QEvent* event);

    MessageBox& messageBox_;
    QLineEdit* pathBox_ = nullptr;
    WindowPump pump_;
};

// Creates a control of the layout: its designer name as objectName, its twips geometry.
template <typename Control, typename... Args>
Control* Place(QWidget* container, const char* name, QRect twips, Args&&... args) {
    auto* control = new Control(std::forward<Args>(args)..., container);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(twips);
    return control;
}

} // namespace segqt
