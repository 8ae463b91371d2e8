#include "segqt/DisplayServer.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLatin1String>
#include <cstdint>
#include <cstring>
#include <wayland-client.h>

namespace segqt {
namespace {

// Whether the compositor offers to draw the title bar itself.
bool DrawsTitleBars(wl_display* display) {
    bool offered = false;
    static const wl_registry_listener listener{
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0 ||
                std::strcmp(interface, "org_kde_kwin_server_decoration_manager") == 0) {
                *static_cast<bool*>(data) = true;
            }
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    return !answered || offered; // unsure: leave it to Qt
}

// Whether the Wayland compositor the program met leaves the title bar to it.
bool compositorDrawsNone = false;

} // namespace

void ChooseDisplayServer() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        (!chosen.isEmpty() && !chosen.contains("wayland"))) {
        return;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return;
    }
    const bool drawn = DrawsTitleBars(display);
    wl_display_disconnect(display);
    compositorDrawsNone = !drawn;
    if (!drawn && chosen.isEmpty() && qEnvironmentVariableIsSet("DISPLAY")) {
        // X11 first, never alone: a DISPLAY that is empty or names no server leaves Qt on
        // Wayland, as its own list would.
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    }
}

bool DrawsOwnTitleBar() {
    return compositorDrawsNone &&
           QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace segqt
