#!/usr/bin/env python3
"""The desktop's application menu registrar, for the end-to-end tests: owns
com.canonical.AppMenu.Registrar on the session bus and keeps, for as long as it runs, which
window's menu lives at which D-Bus name and object path (a Qt window registers its menu bar
here when it shows). Prints "ready" once the name is owned.

The registrar a desktop ships quits by itself after some seconds without calls and forgets every
window then; a test that reads a window's menus twice, some seconds apart, needs one that stays.

Uses GLib's D-Bus support through python3-gi; nothing else.
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="com.canonical.AppMenu.Registrar">
    <method name="RegisterWindow">
      <arg type="u" name="windowId" direction="in"/>
      <arg type="o" name="menuObjectPath" direction="in"/>
    </method>
    <method name="UnregisterWindow">
      <arg type="u" name="windowId" direction="in"/>
    </method>
    <method name="GetMenuForWindow">
      <arg type="u" name="windowId" direction="in"/>
      <arg type="s" name="service" direction="out"/>
      <arg type="o" name="menuObjectPath" direction="out"/>
    </method>
    <method name="GetMenus">
      <arg type="a(uso)" name="menus" direction="out"/>
    </method>
    <signal name="WindowRegistered">
      <arg type="u" name="windowId"/>
      <arg type="s" name="service"/>
      <arg type="o" name="menuObjectPath"/>
    </signal>
    <signal name="WindowUnregistered">
      <arg type="u" name="windowId"/>
    </signal>
  </interface>
</node>
"""
NAME = "com.canonical.AppMenu.Registrar"
PATH = "/com/canonical/AppMenu/Registrar"

windows = {}  # window id -> (service, path)


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterWindow":
        window, menu_path = params.unpack()
        windows[window] = (sender, menu_path)
        connection.emit_signal(None, PATH, NAME, "WindowRegistered",
                               GLib.Variant("(uso)", (window, sender, menu_path)))
        invocation.return_value(None)
    elif method == "UnregisterWindow":
        (window,) = params.unpack()
        if windows.pop(window, None):
            connection.emit_signal(None, PATH, NAME, "WindowUnregistered", GLib.Variant("(u)", (window,)))
        invocation.return_value(None)
    elif method == "GetMenuForWindow":
        (window,) = params.unpack()
        service, menu_path = windows.get(window, ("", "/"))
        invocation.return_value(GLib.Variant("(so)", (service, menu_path)))
    elif method == "GetMenus":
        menus = [(w, s, p) for w, (s, p) in sorted(windows.items())]
        invocation.return_value(GLib.Variant("(a(uso))", (menus,)))
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object(PATH, info, on_call, None, None)
    loop = GLib.MainLoop()

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("appmenu_registrar: could not own " + NAME, file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
