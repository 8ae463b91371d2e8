#include "segqt/ToolWindow.h"

#include "segcore/files/FailureTrap.h"
#include "segqt/ButtonKeys.h"
#include "segqt/FileDrop.h"
#include "segqt/MessageBox.h"
#include "segqt/OwnTitleBar.h"
#include "segqt/ProgramIcon.h"
#include "segqt/ScreenFit.h"
#include "segqt/TextFit.h"
#include "segqt/X11Hints.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QShowEvent>
#include <QString>
#include <cerrno>
#include <cstdio>

namespace segqt {
namespace {

// Marks the label that shows the result code.
constexpr const char* CodeProperty = "kalvoroResultCode";

// The code label is named by its text alone, even while it shows none: Qt would then name it
// after the caption that labels it, and a reader would say the caption twice.
class AccessibleCode : public QAccessibleWidget {
public:
    explicit AccessibleCode(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? static_cast<const QLabel*>(widget())->text()
                                         : QAccessibleWidget::text(kind);
    }
};

// A program window is a window to a screen reader, not a filler of another, and is named by
// its title. Qt 6.11 names a window after its native window's title instead, so it has no name
// until that exists, and Qt 6.4 after its icon text while minimised, which it has none of.
class AccessibleWindow : public QAccessibleWidget {
public:
    explicit AccessibleWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? widget()->windowTitle() : QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* AccessibleToolWindow(const QString&, QObject* object) {
    if (auto* window = qobject_cast<ToolWindow*>(object); window != nullptr && window->isWindow()) {
        return new AccessibleWindow(window);
    }
    if (auto* label = qobject_cast<QLabel*>(object);
        label != nullptr && label->property(CodeProperty).toBool()) {
        return new AccessibleCode(label);
    }
    return nullptr;
}

// The layout was drawn for an 8-point sans serif of Arial's widths, which the package brings;
// the font is made smaller only where that or a fallback does not fit.
constexpr qreal LayoutPoints = 8.0;
constexpr qreal SmallestPoints = 5.0;

// The widest text a code label shows.
const QString WidestCode = QStringLiteral("4");

} // namespace

ToolWindow::ToolWindow(const QString& caption, QRect client, MessageBox& messageBox,
                       WindowPump& pump)
    : messageBox_(messageBox), pump_(pump) {
    static const bool accessibleInstalled =
        (QAccessible::installFactory(AccessibleToolWindow), true);
    (void)accessibleInstalled;
    setObjectName(QStringLiteral("Form1"));
    // A normal window: desktops focus it at launch and list it in their switchers, where a
    // tool (utility) window is treated as a palette of some other window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());
    QFont font;
    font.setFamilies(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial")});
    font.setPointSizeF(LayoutPoints);
    setFont(font);
    setGeometry(client);
    setFixedSize(client.size());
}

void ToolWindow::AddOwnTitleBar(OwnTitleBar* bar) {
    const int height = bar->height();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != bar) {
            control->move(control->pos() + QPoint(0, height));
        }
    }
    // Qt's own title bar goes: the window's is drawn instead. (Qt drops the frameless hint
    // beside any button hint.)
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    const QRect frame = geometry().adjusted(0, -height, 0, 0);
    setFixedSize(frame.size());
    move(frame.topLeft());
}

void ToolWindow::FinishLayout(std::initializer_list<QLabel*> sizedToText, QLabel& codeCaption,
                              QLabel& codeLabel) {
    codeLabel_ = &codeLabel;
    // The caption labels the code for a screen reader, which then says "Error Code: 0" once.
    codeLabel.setProperty(CodeProperty, true);
    codeCaption.setBuddy(&codeLabel);
    std::vector<SizedLabel> labels;
    for (QLabel* label : sizedToText) {
        labels.push_back({label, QString()});
    }
    labels.push_back({&codeCaption, QString()});
    labels.push_back({&codeLabel, WidestCode});
    FitTexts(*this, labels, SmallestPoints);
    ShowCode(codeLabel.text());
    PressButtonsWithReturn(*this);
}

void ToolWindow::ShowCode(const QString& text) {
    codeLabel_->setText(text);
    SizeToText(*codeLabel_);
    // A screen reader names the label by its text, and tells the reader that it changed.
}

void ToolWindow::ReportResult(segcore::ResultCode code, const QString& success,
                              const QString& title) {
    if (pump_.StopRequested()) {
        return;
    }
    if (code == 4) {
        // Why, as command-line programs say it: on stderr, after the program's name.
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                     segcore::LastFailureReason().c_str());
    }
    ShowCode(QString::number(code));
    messageBox_.Show(this, code == 0 ? success : QStringLiteral("An error occured!"), title);
}

void ToolWindow::TakeFileDrops(QLineEdit& pathBox) {
    fileDrop_ = new FileDrop(*this, pathBox);
}

std::string ToolWindow::PathInBox() const {
    return fileDrop_->Path();
}

void ToolWindow::showEvent(QShowEvent* event) {
    // The native window exists but is not mapped yet: the window manager reads the hints once.
    MarkFixedWindow(*this);
    if (!startedOnScreen_) {
        startedOnScreen_ = true;
        StartOnScreen(*this);
    }
    QWidget::showEvent(event);
    // On top with the keyboard when started; Qt asks once the window is mapped.
    raise();
    activateWindow();
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    pump_.RequestStop();
    event->accept();
}

} // namespace segqt
