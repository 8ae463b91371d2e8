#include "segqt/OwnTitleBar.h"

#include "segqt/TextFit.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMargins>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QShortcut>
#include <QString>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace segqt {
namespace {

// A title smaller than this is no longer read at a glance; it is cut no further.
constexpr qreal SmallestTitlePoints = 5.0;

} // namespace

OwnTitleBar::OwnTitleBar(QWidget& window)
    : QWidget(&window), window_(window), title_(new QLabel(this)), close_(new QToolButton(this)) {
    setObjectName(QStringLiteral("OwnTitleBar"));
    // The desktop's title font, not the one the window's layout was fitted in.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    setFont(font);
    setAutoFillBackground(true);
    title_->setObjectName(QStringLiteral("Title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents); // pressed, it is the bar
    close_->setObjectName(QStringLiteral("CloseButton"));
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    close_->setAutoRaise(true);
    // As on every title bar: the mouse's, not in the tab order; the keyboard has Alt+F4.
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setToolTip(QStringLiteral("Close"));
    auto* layout = new QHBoxLayout(this);
    const int gap = fontMetrics().height() / 4;
    layout->setContentsMargins(close_->sizeHint().width() + gap, gap, gap, gap);
    layout->setSpacing(gap);
    layout->addWidget(title_, 1);
    layout->addWidget(close_);
    connect(close_, &QToolButton::clicked, &window_, &QWidget::close);
    // Not every compositor closes a window on Alt+F4 (weston does not); where one does, it
    // takes the key first.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, &window_, &QWidget::close);
    connect(&window_, &QWidget::windowTitleChanged, this, &OwnTitleBar::ShowTitle);
    ShowTitle(window_.windowTitle());
    ShowActive();
    window_.installEventFilter(this);
    setGeometry(0, 0, window_.width(), sizeHint().height());
}

bool OwnTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Resize) {
        resize(window_.width(), height());
    }
    return QWidget::eventFilter(watched, event);
}

bool OwnTitleBar::StartSystemMove(QWindow& window) {
    return window.startSystemMove();
}

void OwnTitleBar::ShowTitle(const QString& title) {
    title_->setText(title);
    title_->setAccessibleName(title);
    // The whole title, in the largest font up to the desktop's in which it fits its room.
    const QMargins margins = layout()->contentsMargins();
    const int room = window_.width() - margins.left() - margins.right() - layout()->spacing() -
                     close_->sizeHint().width();
    title_->setFont(FontFitting(*title_, font(), title, room, SmallestTitlePoints));
}

void OwnTitleBar::ShowActive() {
    // The desktop's colours of the selection while the window has the keyboard, as title bars
    // show it, and its inactive ones otherwise. Qt paints with the group the window's state
    // picks, and paints again as the keyboard comes and goes (to the window's children, Qt
    // tells that by WindowActivate and WindowDeactivate alone).
    const QPalette desktop = QApplication::palette();
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::Window,
                     desktop.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Active, QPalette::WindowText,
                     desktop.color(QPalette::Active, QPalette::HighlightedText));
    colours.setColor(QPalette::Inactive, QPalette::Window,
                     desktop.color(QPalette::Inactive, QPalette::Mid));
    colours.setColor(QPalette::Inactive, QPalette::WindowText,
                     desktop.color(QPalette::Inactive, QPalette::WindowText));
    setPalette(colours);
}

void OwnTitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowTitle(window_.windowTitle());
}

void OwnTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_ = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OwnTitleBar::mouseMoveEvent(QMouseEvent* event) {
    // The desktop moves the window from the press on, with the button still held.
    if (pressedAt_ && (event->buttons() & Qt::LeftButton) != 0 &&
        (event->position().toPoint() - *pressedAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
        pressedAt_.reset();
        if (QWindow* handle = window_.windowHandle(); handle != nullptr) {
            StartSystemMove(*handle);
        }
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void OwnTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace segqt
