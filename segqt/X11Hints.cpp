#include "segqt/X11Hints.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLatin1String>
#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QScreen>
#include <QSizeF>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <xcb/xcb.h>

namespace segqt {
namespace {

// xcb hands out replies allocated with malloc.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The connection of the xcb platform; none on any other (the offscreen platform offers the
// interface too, without one).
xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    return QGuiApplication::platformName() == QLatin1String("xcb") ? connection : nullptr;
}

ReplyPtr<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type) {
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    return ReplyPtr<xcb_get_property_reply_t>(xcb_get_property_reply(connection, cookie, nullptr));
}

// The name the running window manager gives itself (EWMH), or empty text.
QString WindowManagerName(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto check = Property(connection, screen->root,
                                Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check == nullptr || check->format != 32 || xcb_get_property_value_length(check.get()) < 4) {
        return {};
    }
    const xcb_window_t wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    const auto name =
        Property(connection, wm, Atom(connection, "_NET_WM_NAME"), Atom(connection, "UTF8_STRING"));
    if (name == nullptr || name->format != 8) {
        return {};
    }
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

// The Motif window manager hints, as the window managers read them.
constexpr std::uint32_t HintFunctions = 1;
constexpr std::uint32_t HintDecorations = 2;
constexpr std::uint32_t FunctionResize = 2;
constexpr std::uint32_t FunctionMove = 4;
constexpr std::uint32_t FunctionClose = 32;
constexpr std::uint32_t DecorationBorder = 2;
constexpr std::uint32_t DecorationResizeHandle = 4;
constexpr std::uint32_t DecorationTitle = 8;
constexpr std::uint32_t DecorationMenu = 16;

// Moved (and resized if asked) and closed only, with a title, a border and the window menu:
// never minimised or maximised.
void SetMoveAndCloseOnly(xcb_connection_t* connection, xcb_window_t id, bool resizable = false) {
    const std::array<std::uint32_t, 5> motif{HintFunctions | HintDecorations,
                                             FunctionMove | FunctionClose |
                                                 (resizable ? FunctionResize : 0),
                                             DecorationBorder | DecorationTitle | DecorationMenu |
                                                 (resizable ? DecorationResizeHandle : 0),
                                             0, 0};
    const xcb_atom_t motifHints = Atom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motifHints, motifHints, 32,
                        motif.size(), motif.data());
}

void SetSkipTaskbar(xcb_connection_t* connection, xcb_window_t id) {
    // Qt adds its own states to what the unmapped window holds when it maps it.
    const xcb_atom_t skipTaskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
}

// Openbox takes neither minimise nor maximise away for Motif hints or a fixed size; it draws
// close alone only for a toolbar or menu. A dialog it keeps over its window and focuses with
// it whatever its type, so there the box is a toolbar first and a dialog after.
void SetCloseOnlyType(xcb_connection_t* connection, xcb_window_t id) {
    const std::array<xcb_atom_t, 2> types{Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                          Atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, types.size(),
                        types.data());
}

void SetText(xcb_connection_t* connection, xcb_window_t id, const char* property,
             const QByteArray& text) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, property),
                        Atom(connection, "UTF8_STRING"), 8, static_cast<std::uint32_t>(text.size()),
                        text.constData());
}

// The margins a window manager set on `id` (_NET_FRAME_EXTENTS), in X's device pixels; none
// before it has set them.
std::optional<QMargins> FrameExtents(xcb_connection_t* connection, xcb_window_t id) {
    const auto extents =
        Property(connection, id, Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (extents == nullptr || extents->format != 32 ||
        xcb_get_property_value_length(extents.get()) < 16) {
        return std::nullopt;
    }
    const auto* edge = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    return QMargins(static_cast<int>(edge[0]), static_cast<int>(edge[2]), static_cast<int>(edge[1]),
                    static_cast<int>(edge[3]));
}

// X counts device pixels; Qt's are scaled.
QMargins InQtPixels(QMargins margins, const QWidget& window) {
    const qreal ratio = window.devicePixelRatioF();
    return ratio == 1.0 ? margins : (QMarginsF(margins) / ratio).toMargins();
}

bool WindowManagerSupports(xcb_connection_t* connection, const char* name) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto supported =
        Property(connection, screen->root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (supported == nullptr || supported->format != 32) {
        return false;
    }
    const xcb_atom_t wanted = Atom(connection, name);
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// Asks the window manager which frame it will draw round the unmapped window `id`, from the
// hints it holds now (EWMH), and waits a moment for the answer: none from a window manager
// that does not say it answers, or that has not within the moment (the dialog is then placed
// again once it has).
std::optional<QMargins> AskFrameExtents(xcb_connection_t* connection, xcb_window_t id) {
    if (!WindowManagerSupports(connection, "_NET_REQUEST_FRAME_EXTENTS")) {
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    // Each look is a round trip, in which the window manager runs too.
    constexpr int WaitMilliseconds = 500;
    const QDeadlineTimer deadline(WaitMilliseconds);
    while (true) {
        if (std::optional<QMargins> extents = FrameExtents(connection, id)) {
            return extents;
        }
        if (deadline.hasExpired()) {
            return std::nullopt;
        }
        QThread::msleep(2);
    }
}

// Hands `framed` the margins the window manager sets on `dialog` from now on, when they differ
// from the last it was handed, until it has set them once the dialog is mapped: later ones
// (maximised, say) are no reason to move it.
class FrameWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FrameWatch(QWidget& dialog, FrameKnown framed, std::optional<QMargins> handed)
        : QObject(&dialog), dialog_(dialog), id_(static_cast<xcb_window_t>(dialog.winId())),
          extentsAtom_(Atom(X11Connection(), "_NET_FRAME_EXTENTS")), framed_(std::move(framed)),
          handed_(handed) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        xcb_connection_t* connection = X11Connection();
        if (type != "xcb_generic_event_t" || connection == nullptr || done_) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_MAP_NOTIFY &&
            reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id_) {
            mapped_ = true;
        }
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (kind != XCB_PROPERTY_NOTIFY || change->window != id_ || change->atom != extentsAtom_) {
            return false;
        }
        const std::optional<QMargins> extents = FrameExtents(connection, id_);
        done_ = mapped_;
        if (extents && extents != handed_) {
            handed_ = extents;
            // Once Qt has read the event too: it places the window by the frame it knows.
            QTimer::singleShot(
                0, this, [this, margins = InQtPixels(*extents, dialog_)] { framed_(margins); });
        }
        return false;
    }

private:
    QWidget& dialog_;
    xcb_window_t id_;
    xcb_atom_t extentsAtom_;
    FrameKnown framed_;
    std::optional<QMargins> handed_; // in X's pixels
    bool mapped_ = false;
    bool done_ = false;
};

} // namespace

std::optional<SettledFrame> SettledFrameOf(const QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || !window.isVisible() || window.windowHandle() == nullptr) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const ReplyPtr<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr));
    const ReplyPtr<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    const std::optional<QMargins> extents = FrameExtents(connection, id);
    if (place == nullptr || size == nullptr || !extents) {
        return std::nullopt;
    }
    const QRect client(place->dst_x, place->dst_y, size->width, size->height);
    QRect frame = client.marginsAdded(*extents);
    // X counts device pixels; Qt's coordinates are scaled about the screen's origin.
    const qreal ratio = window.devicePixelRatioF();
    if (ratio != 1.0 && window.screen() != nullptr) {
        const QPointF origin = window.screen()->geometry().topLeft();
        const auto scaled = [&](QRect rect) {
            return QRectF(origin + (QPointF(rect.topLeft()) - origin) / ratio,
                          QSizeF(rect.size()) / ratio);
        };
        const QRectF exact = scaled(frame);
        return SettledFrame{exact.toRect(), InQtPixels(*extents, window), scaled(client).toRect(),
                            exact};
    }
    return SettledFrame{frame, *extents, client, QRectF(frame)};
}

bool SwitcherListsSkipTaskbarWindows(const QString& windowManager) {
    // Measured with a normal window that skips the taskbar, covered and minimised: the Alt+Tab
    // of IceWM and of KWin still lists it; mutter's (GNOME) leaves it out, openbox's when it
    // is covered, and xfwm4's by its default cycle_minimum. An unknown one may too.
    return windowManager.startsWith(QLatin1String("IceWM")) ||
           windowManager == QLatin1String("KWin");
}

void MarkFixedWindow(QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (SwitcherListsSkipTaskbarWindows(WindowManagerName(connection))) {
        SetSkipTaskbar(connection, id);
    }
    SetMoveAndCloseOnly(connection, id);
    // GNOME's app tracker and KDE's task manager match a window to its entry by these, beside
    // the class that Qt sets from the same name.
    const QByteArray desktopId = QGuiApplication::desktopFileName().toUtf8();
    if (!desktopId.isEmpty()) {
        SetText(connection, id, "_GTK_APPLICATION_ID", desktopId);
        SetText(connection, id, "_KDE_NET_WM_DESKTOP_FILE", desktopId);
    }
    xcb_flush(connection);
}

void MarkDialog(QWidget& dialog, bool resizable, FrameKnown framed) {
    // Shown, the native window exists and is not mapped yet.
    class OnShow : public QObject {
    public:
        OnShow(QWidget& dialog, bool resizable, FrameKnown framed)
            : QObject(&dialog), resizable_(resizable), framed_(std::move(framed)) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            xcb_connection_t* connection = X11Connection();
            if (event->type() != QEvent::Show || connection == nullptr) {
                return false;
            }
            auto& dialog = *static_cast<QWidget*>(watched);
            const auto id = static_cast<xcb_window_t>(dialog.winId());
            SetSkipTaskbar(connection, id);
            SetMoveAndCloseOnly(connection, id, resizable_);
            if (!resizable_ && WindowManagerName(connection) == QLatin1String("Openbox")) {
                SetCloseOnlyType(connection, id);
            }
            xcb_flush(connection);
            if (framed_ && !asked_) {
                asked_ = true;
                const std::optional<QMargins> extents = AskFrameExtents(connection, id);
                if (extents) {
                    framed_(InQtPixels(*extents, dialog));
                }
                new FrameWatch(dialog, framed_, extents); // the dialog's child
            }
            return false;
        }

    private:
        bool resizable_;
        FrameKnown framed_;
        bool asked_ = false;
    };
    dialog.installEventFilter(new OnShow(dialog, resizable, std::move(framed)));
}

} // namespace segqt
