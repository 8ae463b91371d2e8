#!/usr/bin/python3
"""logind-stand-in.py: owns org.freedesktop.login1 on the bus of DBUS_SYSTEM_BUS_ADDRESS and
answers what GNOME Shell asks of logind for one active local session, so that the shell starts
on a machine (a container, CI) whose logind it cannot reach or should not touch. Sleep is never
offered, and inhibitors are pipes that are never read."""

import os

from gi.repository import Gio, GLib

SESSION_ID = "kalvoro"
SESSION = "/org/freedesktop/login1/session/" + SESSION_ID
USER = "/org/freedesktop/login1/user/self"

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""<node>
<interface name="org.freedesktop.login1.Manager">
  <method name="Suspend"><arg type="b" direction="in"/></method>
  <method name="CanSuspend"><arg type="s" direction="out"/></method>
  <method name="Inhibit">
    <arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="h" direction="out"/>
  </method>
  <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  <method name="ListSessions"><arg type="a(susso)" direction="out"/></method>
  <method name="CanRebootToBootLoaderMenu"><arg type="s" direction="out"/></method>
  <method name="SetRebootToBootLoaderMenu"><arg type="t" direction="in"/></method>
  <signal name="PrepareForSleep"><arg type="b"/></signal>
</interface>
<interface name="org.freedesktop.login1.Session">
  <signal name="Lock"/><signal name="Unlock"/>
  <property name="Active" type="b" access="read"/>
  <property name="Class" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Remote" type="b" access="read"/>
  <property name="Type" type="s" access="read"/>
  <property name="State" type="s" access="read"/>
  <property name="LockedHint" type="b" access="read"/>
  <method name="SetLockedHint"><arg type="b" direction="in"/></method>
</interface>
<interface name="org.freedesktop.login1.User">
  <property name="Display" type="(so)" access="read"/>
  <property name="Sessions" type="a(so)" access="read"/>
</interface>
</node>""")

SESSION_PROPERTIES = {
    "Active": GLib.Variant("b", True),
    "Class": GLib.Variant("s", "user"),
    "Id": GLib.Variant("s", SESSION_ID),
    "Remote": GLib.Variant("b", False),
    "Type": GLib.Variant("s", "x11"),
    "State": GLib.Variant("s", "active"),
    "LockedHint": GLib.Variant("b", False),
}
USER_PROPERTIES = {
    "Display": GLib.Variant("(so)", (SESSION_ID, SESSION)),
    "Sessions": GLib.Variant("a(so)", [(SESSION_ID, SESSION)]),
}
inhibitors = []


def manager_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    if method in ("CanSuspend", "CanRebootToBootLoaderMenu"):
        invocation.return_value(GLib.Variant("(s)", ("na",)))
    elif method == "GetSession":
        invocation.return_value(GLib.Variant("(o)", (SESSION,)))
    elif method == "ListSessions":
        invocation.return_value(GLib.Variant(
            "(a(susso))", ([(SESSION_ID, os.getuid(), "user", "seat0", SESSION)],)))
    elif method == "Inhibit":
        # The caller holds the inhibitor as long as it keeps its end of the pipe open.
        read_end, write_end = os.pipe()
        inhibitors.append(write_end)
        fds = Gio.UnixFDList.new()
        fds.append(read_end)
        os.close(read_end)
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
    elif method in ("Suspend", "SetRebootToBootLoaderMenu"):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported",
                                     "this session cannot sleep or reboot")
    else:
        invocation.return_value(None)


def session_call(_connection, _sender, _path, _interface, _method, _parameters, invocation):
    invocation.return_value(None)  # SetLockedHint: nothing is locked here


def getter(properties):
    return lambda _c, _s, _p, _i, name: properties.get(name)


def on_bus(connection, _name):
    interface = {i.name: i for i in INTERFACES.interfaces}
    connection.register_object("/org/freedesktop/login1",
                               interface["org.freedesktop.login1.Manager"],
                               manager_call, None, None)
    connection.register_object(SESSION, interface["org.freedesktop.login1.Session"],
                               session_call, getter(SESSION_PROPERTIES), None)
    connection.register_object(USER, interface["org.freedesktop.login1.User"],
                               None, getter(USER_PROPERTIES), None)


def main():
    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SYSTEM, "org.freedesktop.login1",
                     Gio.BusNameOwnerFlags.NONE, on_bus, lambda *_: print("login1 owned", flush=True),
                     lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
