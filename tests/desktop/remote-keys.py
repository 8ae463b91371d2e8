#!/usr/bin/python3
"""remote-keys.py FIFO: types keys into mutter through its remote desktop (a virtual keyboard
of its own seat) on the session bus.

Starts a remote desktop session, then reads FIFO line by line, each "KEYSYM 1" (press) or
"KEYSYM 0" (release), KEYSYM in hexadecimal, and hands each key to the compositor in order;
stops the session at the end of FIFO. Exits 1 when mutter refuses a request.
"""
import sys

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.RemoteDesktop"


def call(bus, path, interface, method, args=None):
    return bus.call_sync(NAME, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                         10000, None)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        session = call(bus, "/org/gnome/Mutter/RemoteDesktop", NAME, "CreateSession").unpack()[0]
        call(bus, session, NAME + ".Session", "Start")
        print("session started", flush=True)
        with open(sys.argv[1], encoding="ascii") as keys:
            for line in keys:
                keysym, pressed = line.split()
                call(bus, session, NAME + ".Session", "NotifyKeyboardKeysym",
                     GLib.Variant("(ub)", (int(keysym, 16), pressed == "1")))
                print("key", keysym, "down" if pressed == "1" else "up", flush=True)
        call(bus, session, NAME + ".Session", "Stop")
    except GLib.Error as error:
        sys.exit(f"mutter's remote desktop: {error.message}")


main()
