#!/usr/bin/env python3
"""A GTK 3 application with a known menu bar, published as a GTK menu model (org.gtk.Menus), for
the shortcuts sheet's end-to-end test. Its window is titled "tocka-gtk-menus"; its menus and keys
are those of tocka_test_menu_window (File: New, Open…, Open Recent > Clear Menu, Save, Save As…,
Quit; Edit: Undo, Copy, Paste, Find, Select All; Help: About), their accelerators given as the
menu model's "accel" attributes."""
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

MENUS = [
    ("_File", [("_New", "<Primary>n"), ("_Open\u2026", "<Primary>o"),
               ("Open _Recent", [("Clear Menu", "<Primary><Shift>Delete")]),
               None, ("_Save", "<Primary>s"), ("Save _As\u2026", "<Primary><Shift>s"), ("_Quit", "<Primary>q")]),
    ("_Edit", [("_Undo", "<Primary>z"), ("_Copy", "<Primary>c"), ("_Paste", "<Primary>v"),
               ("_Find", "<Primary>f"), ("Select _All", None)]),
    ("_Help", [("_About", None)]),
]


def build(entries):
    menu = Gio.Menu()
    section = Gio.Menu()
    menu.append_section(None, section)
    for entry in entries:
        if entry is None:
            section = Gio.Menu()
            menu.append_section(None, section)
            continue
        label, value = entry
        if isinstance(value, list):
            section.append_submenu(label, build(value))
            continue
        item = Gio.MenuItem.new(label, "app.noop")
        if value:
            item.set_attribute_value("accel", GLib.Variant("s", value))
        section.append_item(item)
    return menu


class MenuApp(Gtk.Application):
    def __init__(self):
        super().__init__(application_id="org.tocka.GtkMenus", flags=Gio.ApplicationFlags.NON_UNIQUE)

    def do_startup(self):
        Gtk.Application.do_startup(self)
        action = Gio.SimpleAction.new("noop", None)
        self.add_action(action)
        bar = Gio.Menu()
        for title, entries in MENUS:
            bar.append_submenu(title, build(entries))
        self.set_menubar(bar)

    def do_activate(self):
        window = Gtk.ApplicationWindow(application=self, title="tocka-gtk-menus")
        window.set_show_menubar(True)
        window.add(Gtk.Entry())
        window.set_default_size(480, 240)
        window.show_all()


if __name__ == "__main__":
    MenuApp().run([])
