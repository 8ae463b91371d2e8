#pragma once

#include "segcore/report/ResultCode.h"
#include "segqt/WindowPump.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QShowEvent;

namespace segqt {

class FileDrop;
class MessageBox;
class OwnTitleBar;

// What both program windows share: a fixed tool window with the program icon, placed by its
// client area, in a font in which every text of the window is whole; the pump its routine runs
// with; and the way a result reaches the user, on screen and through a screen reader.
class ToolWindow : public QWidget {
    Q_OBJECT

public:
    // Where the desktop draws no title bar (DrawsOwnTitleBar): `bar`, made for this window,
    // goes above the client area, which keeps its size and its place on the screen. Before
    // the window is shown.
    void AddOwnTitleBar(OwnTitleBar* bar);

protected:
    // `client` is the client area's place on the screen, in pixels. `pump` is the one the
    // window's operations run with; closing the window stops it. The program ends when the
    // window closes.
    ToolWindow(const QString& caption, QRect client, MessageBox& messageBox, WindowPump& pump);

    WindowPump& Pump() { return pump_; }

    // Ends the layout once every control is placed. `sizedToText` and the two code labels keep
    // their place and take their size from their text; the window takes the largest font, up
    // to the layout's 8 points, in which each of them fits before its neighbour and every
    // button and frame shows its whole caption. `codeLabel` shows the result code, and
    // `codeCaption` says what it is. From then on Return and keypad Enter press a focused
    // button, as Space does.
    void FinishLayout(std::initializer_list<QLabel*> sizedToText, QLabel& codeCaption,
                      QLabel& codeLabel);

    // Puts `text` into the code label, for the eye and the screen reader alike.
    void ShowCode(const QString& text);

    // Shows `code` and tells the user, titled `title`: `success` on 0, the error message
    // otherwise. Nothing at all once the window is closed.
    void ReportResult(segcore::ResultCode code, const QString& success, const QString& title);

    // A local file dropped anywhere on the window, its text boxes included, puts its path into
    // `pathBox`; any other drop is refused and changes nothing.
    void TakeFileDrops(QLineEdit& pathBox);

    // The path TakeFileDrops' box stands for, as the core takes it: the dropped file's own
    // bytes while the box shows them, else the box's text.
    std::string PathInBox() const;

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    MessageBox& messageBox_;
    FileDrop* fileDrop_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    WindowPump& pump_;
    bool startedOnScreen_ = false;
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
