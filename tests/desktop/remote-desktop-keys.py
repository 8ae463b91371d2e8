#!/usr/bin/python3
"""remote-desktop-keys.py COMMANDS ANSWERS: presses keys on the GNOME Shell (or mutter) of the
session bus as its keyboard would, through Mutter's remote desktop
(org.gnome.Mutter.RemoteDesktop), so that they pass through the shell's own shortcuts (Alt+Tab)
before they reach the window that has the keyboard. Reads the commands from the file (a FIFO)
COMMANDS, a line each, its words apart by tabs, as xdotool's: key NAME... presses and lets go of
each NAME in turn ("Tab", "shift+Tab", "ctrl+a"); keydown NAME and keyup NAME only press or let
go (Alt held across a Tab); type TEXT types TEXT; sleep SECONDS waits. Writes "done" to ANSWERS
once a line's keys are taken, or the reason it could not and ends. One session serves them all:
the display takes a new keyboard's keymap after its first key, which it loses. Keys are sent as
keysyms, which the shell maps to its keyboard's keys."""

import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
NAMED = {
    "Tab": 0xff09, "Return": 0xff0d, "KP_Enter": 0xff8d, "Escape": 0xff1b, "space": 0x20,
    "BackSpace": 0xff08, "F4": 0xffc1, "shift": 0xffe1, "ctrl": 0xffe3, "alt": 0xffe9, "super": 0xffeb,
}


def keysym(name):
    if name in NAMED:
        return NAMED[name]
    if len(name) == 1 and 0x20 <= ord(name) <= 0x7e:  # Latin-1 keysyms are the code points
        return ord(name)
    raise ValueError(f"no key is named '{name}'")


def chord(text):
    # "shift+Tab"; a lone "+" is the key itself.
    return [keysym(name) for name in (text.split("+") if text != "+" else [text])]


class Session:
    def __init__(self, bus):
        self.bus = bus
        path = self.call("/org/gnome/Mutter/RemoteDesktop", "", "CreateSession", None, "(o)")[0]
        self.path = path
        self.call(path, ".Session", "Start")

    def call(self, path, interface, method, parameters=None, reply=None):
        return self.bus.call_sync(SERVICE, path, SERVICE + interface, method, parameters,
                                  GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def send(self, sym, pressed):
        self.call(self.path, ".Session", "NotifyKeyboardKeysym",
                  GLib.Variant("(ub)", (sym, pressed)))
        time.sleep(0.015)  # as a hand leaves between keys, so that what a key opens takes the next

    def press(self, syms):
        for sym in syms:
            self.send(sym, True)
        for sym in reversed(syms):
            self.send(sym, False)

    def stop(self):
        self.call(self.path, ".Session", "Stop")


COMMANDS = ("key", "keydown", "keyup", "type", "sleep")


def commands(words):
    """The commands of the words, each with its operands: key takes all up to the next
    command, the others one."""
    while words:
        command, words = words[0], words[1:]
        count = 1
        if command == "key":
            count = next((i for i, word in enumerate(words) if word in COMMANDS), len(words))
        if command not in COMMANDS or count < 1 or len(words) < count:
            raise ValueError(f"not a command: {command} {' '.join(words)}")
        yield command, words[:count]
        words = words[count:]


def run(session, steps):
    for command, operands in steps:
        if command == "type":
            for character in operands[0]:
                session.press([keysym(character)])
        elif command == "key":
            for operand in operands:
                session.press(chord(operand))
        elif command == "sleep":
            time.sleep(float(operands[0]))
        else:
            for sym in chord(operands[0]):
                session.send(sym, command == "keydown")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    session = Session(Gio.bus_get_sync(Gio.BusType.SESSION, None))
    session.press([NAMED["shift"]])  # the key the display loses while it takes the keymap
    try:
        with open(sys.argv[1], encoding="utf-8") as lines, \
                open(sys.argv[2], "w", encoding="utf-8") as answers:
            for line in lines:
                try:
                    run(session, list(commands(line.rstrip("\n").split("\t"))))
                    print("done", file=answers, flush=True)
                except (ValueError, GLib.Error) as error:
                    print(f"remote-desktop-keys: {error}", file=answers, flush=True)
                    raise
    finally:
        session.stop()


if __name__ == "__main__":
    main()
