#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

class QEvent;
class QLabel;
class QMouseEvent;
class QResizeEvent;
class QToolButton;
class QWindow;

namespace segqt {

// The title bar a window draws itself where the desktop draws none: the window's whole title
// and one close button. Dragging it hands the move to the desktop; the close button and
// Alt+F4 close the window as its close box does. It lies along the window's top edge, as wide
// as the window; the window makes room for its height.
class OwnTitleBar : public QWidget {
    Q_OBJECT

public:
    explicit OwnTitleBar(QWidget& window);

protected:
    // Asks the desktop to move `window` with the pointer; false where it cannot. Tests replace
    // it.
    virtual bool StartSystemMove(QWindow& window);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowTitle(const QString& title);
    void ShowActive();

    QWidget& window_;
    QLabel* const title_;
    QToolButton* const close_;
    std::optional<QPoint> pressedAt_; // while the left button is held on the bar
};

} // namespace segqt
