#!/usr/bin/python3
"""gnome-shell-query.py overview|windows|picture X Y WIDTH HEIGHT FILE: asks the GNOME Shell on
the session bus. overview: prints whether its overview is shown (true/false); windows: prints
the windows of its running applications, one a line, "TITLE<tab>focused|-<tab>hidden|shown";
picture: writes a PNG of that area of the screen to FILE. The window list and pictures are
answered only to the desktop's portal, so the name of the portal is taken first, as the portal
itself does."""

import sys
import time

from gi.repository import Gio, GLib

SHELL = "org.gnome.Shell"
# GNOME's own portal: GNOME Shell 51 takes pictures for it alone (and no longer for GTK's).
PORTAL = "org.freedesktop.impl.portal.desktop.gnome"


def overview_active(bus):
    reply = bus.call_sync(SHELL, "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (SHELL, "OverviewActive")), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def as_portal(bus):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (PORTAL, 4)), None,  # DO_NOT_QUEUE
                          Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] not in (1, 4):  # primary owner, or already it
        sys.exit(f"{PORTAL} is owned by another")


def portal_call(bus, path, interface, method, parameters):
    # The shell notes a new owner of the name on its own time.
    for attempt in range(50):
        try:
            return bus.call_sync(SHELL, path, interface, method, parameters, None,
                                 Gio.DBusCallFlags.NONE, 5000, None)
        except GLib.Error as error:
            if "AccessDenied" not in error.message or attempt == 49:
                raise
            time.sleep(0.1)
    return None


def windows(bus):
    as_portal(bus)
    reply = portal_call(bus, "/org/gnome/Shell/Introspect", "org.gnome.Shell.Introspect",
                        "GetWindows", None)
    for properties in reply.unpack()[0].values():
        print(properties.get("title", ""),
              "focused" if properties.get("has-focus") else "-",
              "hidden" if properties.get("is-hidden") else "shown", sep="\t")


def picture(bus, x, y, width, height, path):
    as_portal(bus)
    reply = portal_call(bus, "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                        "ScreenshotArea",
                        GLib.Variant("(iiiibs)", (x, y, width, height, False, path)))
    if not reply.unpack()[0]:
        sys.exit(f"GNOME Shell took no picture of {width}x{height}+{x}+{y}")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    what = sys.argv[1] if len(sys.argv) == 2 else ""
    if what == "overview":
        print("true" if overview_active(bus) else "false")
    elif what == "windows":
        windows(bus)
    elif len(sys.argv) == 7 and sys.argv[1] == "picture":
        picture(bus, *map(int, sys.argv[2:6]), sys.argv[6])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
