#!/usr/bin/python3
"""kwin-query.py windows|close CAPTION|picture X Y WIDTH HEIGHT FILE: asks the KWin on the
session bus.
windows: prints its windows, one a line, "CAPTION<tab>active|-<tab>OWNER-CAPTION|-<tab>
skip-taskbar|-<tab>LEFT TOP WIDTH HEIGHT<tab>TITLE-BAR-HEIGHT<tab>DESKTOP-FILE", the frame as KWin
placed it; asked
through a script KWin runs, which calls back over the bus. close: closes the windows of that
caption, as their close button does (through such a script too). picture: writes a PNG of that area of
the screen to FILE (KWin gives the pixels through a pipe; netpbm's pnmtopng makes the PNG), or
says why KWin gave none."""

import json
import os
import subprocess
import sys
import tempfile

from gi.repository import Gio, GLib

KWIN = "org.kde.KWin"
ANSWER = "org.kalvoro.KWinQuery"
ANSWER_XML = f"""<node><interface name="{ANSWER}">
  <method name="Windows"><arg type="s" direction="in"/></method>
</interface></node>"""
# KWin 6 names its windows windowList() and activeWindow, where KWin 5 had clientList() and
# activeClient: the scripts take what this KWin has.
WINDOWS = """
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
const activeWindow = workspace.activeWindow !== undefined ? workspace.activeWindow
                                                          : workspace.activeClient;
"""
SCRIPT = WINDOWS + """
const lines = [];
for (const client of windows) {
    // KWin 6 places in logical pixels, halves among them (a centred dialog): whole pixels here.
    const frame = client.frameGeometry;
    const top = Math.round(client.bufferGeometry.y - frame.y); // the surface, below the title
    lines.push([client.caption, client === activeWindow ? "active" : "-",
                client.transientFor ? client.transientFor.caption : "-",
                client.skipTaskbar ? "skip-taskbar" : "-",
                [frame.x, frame.y, frame.width, frame.height].map(Math.round).join(" "), top,
                client.desktopFileName].join("\\t"));
}
callDBus("%s", "/", "%s", "Windows", lines.join("\\n"));
"""
CLOSE = WINDOWS + """
for (const client of windows) {
    if (client.caption === %s) {
        client.closeWindow();
    }
}
callDBus("%s", "/", "%s", "Windows", "");
"""


def call(bus, path, interface, method, parameters=None, reply=None):
    return bus.call_sync(KWIN, path, interface, method, parameters,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def run_script(bus, source):
    """Runs the script source in KWin; returns what it answered."""
    answer = []
    loop = GLib.MainLoop()

    def on_call(_connection, _sender, _path, _interface, _method, parameters, invocation):
        answer.append(parameters.unpack()[0])
        invocation.return_value(None)
        loop.quit()

    node = Gio.DBusNodeInfo.new_for_xml(ANSWER_XML)
    bus.register_object("/", node.interfaces[0], on_call, None, None)
    with tempfile.NamedTemporaryFile("w", suffix=".js") as script:
        script.write(source)
        script.flush()
        name = "kalvoro-query-%d" % os.getpid()
        number = call(bus, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                      GLib.Variant("(ss)", (script.name, name)), "(i)")[0]
        if number < 0:
            sys.exit("KWin did not load the query script")
        try:
            call(bus, "/Scripting", "org.kde.kwin.Scripting", "start")  # runs what is loaded
            GLib.timeout_add_seconds(10, loop.quit)
            loop.run()
        finally:
            call(bus, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                 GLib.Variant("(s)", (name,)))
    if not answer:
        sys.exit("KWin's script gave no answer")
    return answer[0]


def windows(bus):
    listed = run_script(bus, SCRIPT % (bus.get_unique_name(), ANSWER))
    if listed:
        print(listed)


def close(bus, caption):
    run_script(bus, CLOSE % (json.dumps(caption), bus.get_unique_name(), ANSWER))


def picture(bus, x, y, width, height, path):
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    try:
        reply, _ = bus.call_with_unix_fd_list_sync(
            KWIN, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
            GLib.Variant("(iiuua{sv}h)", (x, y, width, height, {}, 0)),
            GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 5000, fds, None)
    except GLib.Error as error:
        # KWin 6 takes them where it composites with OpenGL, which it cannot without a GPU's
        # render node: 6.3 offers no ScreenShot2 then, 6.7 cancels each.
        supported = call(bus, "/Effects", "org.kde.kwin.Effects", "isEffectSupported",
                         GLib.Variant("(s)", ("screenshot",)), "(b)")[0]
        sys.exit("KWin gives no picture of the screen here (its screenshot effect is "
                 f"{'' if supported else 'not '}supported): {error.message}")
    for fd in fds.steal_fds():  # KWin's end only: the pipe ends once KWin wrote all
        os.close(fd)
    with os.fdopen(read_end, "rb") as pixels:
        data = pixels.read()
    results = reply.unpack()[0]
    width, height, stride = results["width"], results["height"], results["stride"]
    # QImage RGB32, ARGB32, its premultiplied: BGRA bytes, little-endian
    if results.get("format") not in (4, 5, 6) or len(data) < stride * height:
        sys.exit(f"KWin gave a picture this cannot read: {results}, {len(data)} bytes")
    rows = []
    for row in range(height):
        line = data[row * stride:row * stride + 4 * width]
        pixel = bytearray(3 * width)
        pixel[0::3], pixel[1::3], pixel[2::3] = line[2::4], line[1::4], line[0::4]  # BGRA
        rows.append(bytes(pixel))
    portable = b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows)
    with open(path, "wb") as png:
        subprocess.run(["pnmtopng"], input=portable, stdout=png, check=True)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if len(sys.argv) == 2 and sys.argv[1] == "windows":
        windows(bus)
    elif len(sys.argv) == 3 and sys.argv[1] == "close":
        close(bus, sys.argv[2])
    elif len(sys.argv) == 7 and sys.argv[1] == "picture":
        picture(bus, *map(int, sys.argv[2:6]), sys.argv[6])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
