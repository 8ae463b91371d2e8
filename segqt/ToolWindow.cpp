#include "segqt/ToolWindow.h"

#include "segcore/RuntimeFailure.h"
#include "segqt/MessageBox.h"
#include "segqt/ProgramIcon.h"
#include "segqt/X11Hints.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>
#include <QtMath>
#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// The width `text` takes in `widget`'s font, in whole pixels.
int TextWidth(const QWidget& widget, const QString& text) {
    return qCeil(QFontMetricsF(widget.font(), &widget).horizontalAdvance(text));
}

// A program window is a window to a screen reader, not a filler of another.
QAccessibleInterface* AccessibleToolWindow(const QString&, QObject* object) {
    if (auto* window = qobject_cast<ToolWindow*>(object); window != nullptr && window->isWindow()) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

// The layout was drawn for an 8-point sans serif of Arial's widths, which the package brings;
// the font is made smaller only where that or a fallback does not fit.
constexpr qreal LayoutPoints = 8.0;
constexpr qreal SmallestPoints = 5.0;
constexpr qreal PointStep = 0.25;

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
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // A tool window does not end the program when it closes; this one must.
    setAttribute(Qt::WA_QuitOnClose);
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

void ToolWindow::FinishLayout(std::initializer_list<QLabel*> sizedToText, QLabel& codeCaption,
                              QLabel& codeLabel) {
    codeCaption_ = &codeCaption;
    codeLabel_ = &codeLabel;
    std::vector<QLabel*> labels(sizedToText);
    labels.insert(labels.end(), {&codeCaption, &codeLabel});
    for (QLabel* label : labels) {
        // The room runs to the container's edge, or to the nearest control on its line.
        const QRect place = label->geometry();
        QWidget* container = label->parentWidget();
        int room = container->contentsRect().right() + 1 - place.left();
        for (auto* other : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect there = other->geometry();
            if (other != label && there.left() > place.left() && there.top() <= place.bottom() &&
                there.bottom() >= place.top()) {
                room = std::min(room, there.left() - place.left());
            }
        }
        sizedToText_.push_back({label, room});
    }
    QFont chosen = font();
    for (qreal points = LayoutPoints; points >= SmallestPoints; points -= PointStep) {
        chosen.setPointSizeF(points);
        setFont(chosen);
        if (TextsFit()) {
            break;
        }
    }
    for (const TextLabel& text : sizedToText_) {
        SizeToText(*text.label);
    }
    ShowCode(codeLabel.text());
}

bool ToolWindow::TextsFit() const {
    for (const TextLabel& text : sizedToText_) {
        const QString widest = text.label == codeLabel_ ? WidestCode : text.label->text();
        if (TextWidth(*text.label, widest) > text.room) {
            return false;
        }
    }
    for (const QPushButton* button : findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (TextWidth(*button, button->text()) > contents.width()) {
            return false;
        }
    }
    for (const QGroupBox* frame : findChildren<QGroupBox*>()) {
        // The title stands inset by the frame's corner on each side.
        if (TextWidth(*frame, frame->title()) + 2 * TextWidth(*frame, QStringLiteral("M")) >
            frame->width()) {
            return false;
        }
    }
    return true;
}

void ToolWindow::SizeToText(QLabel& label) const {
    label.resize(TextWidth(label, label.text()),
                 qCeil(QFontMetricsF(label.font(), &label).height()));
}

void ToolWindow::ShowCode(const QString& text) {
    codeLabel_->setText(text);
    SizeToText(*codeLabel_);
    // The name is what a screen reader says for the label; it carries the code, and the reader
    // is told that it changed (Qt does not tell it of a new name by itself).
    const QString caption = codeCaption_->text();
    codeLabel_->setAccessibleName(text.isEmpty() ? caption : caption + QLatin1Char(' ') + text);
    QAccessibleEvent changed(codeLabel_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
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

void ToolWindow::showEvent(QShowEvent* event) {
    // The native window exists but is not mapped yet: the window manager reads the hints once.
    MarkFixedToolWindow(*this);
    QWidget::showEvent(event);
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    pump_.RequestStop();
    event->accept();
}

} // namespace segqt
