#!/usr/bin/python3
"""gnome-shell-query.py overview|windows: asks the GNOME Shell on the session bus.
overview: prints whether its overview is shown (true/false); windows: prints the windows of its running applications, one a line,
"TITLE<tab>focused|-<tab>hidden|shown". The window list is answered only to the desktop's
portal, so the name of the portal is taken first, as the portal itself does."""

import sys
import time

from gi.repository import Gio, GLib

SHELL = "org.gnome.Shell"
PORTAL = "org.freedesktop.impl.portal.desktop.gtk"


def overview_active(bus):
    reply = bus.call_sync(SHELL, "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (SHELL, "OverviewActive")), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def windows(bus):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (PORTAL, 4)), None,  # DO_NOT_QUEUE
                          Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] not in (1, 4):  # primary owner, or already it
        sys.exit(f"{PORTAL} is owned by another")
    # The shell notes a new owner of the name on its own time.
    for attempt in range(50):
        try:
            reply = bus.call_sync(SHELL, "/org/gnome/Shell/Introspect",
                                  "org.gnome.Shell.Introspect", "GetWindows", None, None,
                                  Gio.DBusCallFlags.NONE, 5000, None)
            break
        except GLib.Error as error:
            if "AccessDenied" not in error.message or attempt == 49:
                raise
            time.sleep(0.1)
    for properties in reply.unpack()[0].values():
        print(properties.get("title", ""),
              "focused" if properties.get("has-focus") else "-",
              "hidden" if properties.get("is-hidden") else "shown", sep="\t")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    what = sys.argv[1] if len(sys.argv) == 2 else ""
    if what == "overview":
        print("true" if overview_active(bus) else "false")
    elif what == "windows":
        windows(bus)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
