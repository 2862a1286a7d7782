#!/usr/bin/env python3
"""A stand-in for the desktop's file manager on the session bus: owns
org.freedesktop.FileManager1, answers ShowItems, ShowFolders and ShowItemProperties, and
appends one line per call to a file: the method, then each URI as it came, tab-separated.

  file_manager.py OUT     serves until killed

It prints "ready" once the name is owned. Uses PyGObject (python3-gi).
"""

import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
  </interface>
</node>
"""


def main():
    out = sys.argv[1]
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        uris, _startup = params.unpack()
        with open(out, "a", encoding="utf-8") as f:
            f.write("\t".join([method] + list(uris)) + "\n")
        invocation.return_value(None)

    def on_bus(conn, _name):
        conn.register_object(PATH, node.interfaces[0], on_call, None, None)

    def on_name(_conn, _name):
        print("ready", flush=True)

    def on_lost(_conn, _name):
        sys.exit("file_manager: could not own " + NAME)

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
    loop.run()


if __name__ == "__main__":
    main()
