#include "segqt/ScreenFit.h"

#include "segqt/X11Hints.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <optional>
#include <xcb/xcb.h>

namespace segqt {
namespace {

int Shift(qreal start, qreal length, int roomStart, int roomLength) {
    const qreal roomEnd = roomStart + roomLength;
    if (start < roomStart || length > roomLength) {
        return static_cast<int>(std::ceil(roomStart - start));
    }
    return start + length > roomEnd ? -static_cast<int>(std::ceil(start + length - roomEnd)) : 0;
}

// The screen's area that panels and docks leave free.
QRect Room(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The X11 window the event is about, for the events by which a window manager maps a window
// it has framed, and then tells or changes its frame (_NET_FRAME_EXTENTS, its place); none for
// any other.
xcb_window_t FramingEventWindow(const void* message) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
        return static_cast<const xcb_map_notify_event_t*>(message)->window;
    case XCB_PROPERTY_NOTIFY:
        return static_cast<const xcb_property_notify_event_t*>(message)->window;
    case XCB_CONFIGURE_NOTIFY:
        return static_cast<const xcb_configure_notify_event_t*>(message)->window;
    default:
        return XCB_WINDOW_NONE;
    }
}

// Waits until the window manager has mapped `window` in its frame (before, the frame may not
// have reached its place yet), fits the frame onto the screen once, and goes. The frame is
// looked at once the event that told of it has reached Qt too.
class FitOnceFramed : public QObject, public QAbstractNativeEventFilter {
public:
    explicit FitOnceFramed(QWidget& window) : QObject(&window), window_(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    FitOnceFramed(const FitOnceFramed&) = delete;
    FitOnceFramed& operator=(const FitOnceFramed&) = delete;
    ~FitOnceFramed() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!pending_ && type == "xcb_generic_event_t" && window_.windowHandle() != nullptr &&
            FramingEventWindow(message) == static_cast<xcb_window_t>(window_.winId())) {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            mapped_ = mapped_ || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            if (!mapped_) {
                return false;
            }
            pending_ = true;
            QMetaObject::invokeMethod(this, &FitOnceFramed::Fit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Fit() {
        pending_ = false;
        const std::optional<SettledFrame> settled = SettledFrameOf(window_);
        if (!settled) {
            return;
        }
        // Qt's own idea of the place may still be the one inside the frame.
        const QPoint shift = ShiftInto(settled->exact, Room(window_));
        if (!shift.isNull()) {
            window_.setGeometry(settled->client.translated(shift));
        }
        deleteLater();
    }

    QWidget& window_;
    bool mapped_ = false;
    bool pending_ = false;
};

} // namespace

QPoint ShiftInto(QRectF frame, QRect room) {
    return {Shift(frame.left(), frame.width(), room.left(), room.width()),
            Shift(frame.top(), frame.height(), room.top(), room.height())};
}

QRect FittedInto(QRect frame, QRect room) {
    return frame.translated(ShiftInto(QRectF(frame), room));
}

void StartOnScreen(QWidget& window) {
    // The frame as Qt knows it before the window is mapped: on X11 the client area alone.
    const QRect room = Room(window);
    const QRect frame = window.frameGeometry();
    if (!room.isEmpty()) {
        window.setGeometry(
            window.geometry().translated(FittedInto(frame, room).topLeft() - frame.topLeft()));
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        new FitOnceFramed(window);
    }
}

} // namespace segqt
