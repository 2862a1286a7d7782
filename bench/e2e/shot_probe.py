#!/usr/bin/env python3
"""Timing probes for the screenshot benchmark (bench/e2e/screenshot.sh). Times are monotonic
seconds (CLOCK_MONOTONIC), comparable between the commands.

  shot_probe.py chord KEYS
      presses the keys of KEYS (X keysym names joined by "+", e.g. Control_L+Alt_L+s) through
      XTest one after another, then lets them go in reverse order; prints the time just before
      the first press was sent
  shot_probe.py dims KEYS X Y TIMEOUT
      reads the screen's pixel at (X, Y) (the root window, as shown), presses the chord, and
      reads the pixel again and again until it is darker than before in every channel (a
      dimmed overlay over it); prints "PRESSED SHOWN", SHOWN -1 when TIMEOUT seconds passed
  shot_probe.py save KEYS PREFIX TIMEOUT
      presses the chord KEYS, then reads the active window (_NET_ACTIVE_WINDOW) again and again
      until it is mapped and its title (_NET_WM_NAME) starts with PREFIX, and presses Ctrl+S at
      once; prints "PRESSED SAVING WINDOW" (SAVING -1 when TIMEOUT seconds passed)
  shot_probe.py watch DIR TIMEOUT
      watches DIR with inotifywait for a file written and closed or moved in (a hidden
      temporary file does not count); prints "ready" once the watch is set up, then "TIME NAME"
      for the first such file, or "-1" after TIMEOUT seconds

Uses libX11 and libXtst through ctypes, and inotify-tools' inotifywait.
"""

import ctypes
import ctypes.util
import os
import subprocess
import sys
import threading
import time


def load(name, soname):
    path = ctypes.util.find_library(name) or soname
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        sys.exit("shot_probe: cannot load %s: %s" % (soname, error))


def x_libraries():
    x11 = load("X11", "libX11.so.6")
    xtst = load("Xtst", "libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                       ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return x11, xtst


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


class Screen:
    def __init__(self):
        self.x11, self.xtst = x_libraries()
        self.dpy = self.x11.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("shot_probe: cannot open the display %r" % os.environ.get("DISPLAY"))
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        # A window that goes while it is looked at is an X error, not the end of the probe.
        self.ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
        self.x11.XSetErrorHandler(self.ignore)

    def keycodes(self, keys):
        codes = []
        for name in keys.split("+"):
            code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
            if not code:
                sys.exit("shot_probe: no key code for %s" % name)
            codes.append(code)
        return codes

    def chord(self, codes):
        before = time.monotonic()
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.x11.XSync(self.dpy, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XSync(self.dpy, 0)
        return before

    def atom(self, name):
        return self.x11.XInternAtom(self.dpy, name.encode(), 0)

    # The property's bytes (format 8) or its first long (format 32); None when it is not set.
    def property(self, window, atom, kind, as_long):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if self.x11.XGetWindowProperty(self.dpy, window, atom, 0, 1024, 0, kind, ctypes.byref(actual),
                                       ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) != 0 or not data:
            return None
        try:
            if count.value == 0:
                return None
            if as_long:
                return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
            return ctypes.string_at(data, count.value)
        finally:
            self.x11.XFree(data)

    def viewable(self, window):
        attributes = WindowAttributes()
        return self.x11.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)) != 0 and \
            attributes.map_state == IS_VIEWABLE

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        value = self.x11.XGetPixel(image, 0, 0)
        self.x11.XDestroyImage(image)
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def dims(keys, x, y, timeout):
    screen = Screen()
    codes = screen.keycodes(keys)
    before = screen.pixel(x, y)
    pressed = screen.chord(codes)
    while time.monotonic() - pressed < timeout:
        now = screen.pixel(x, y)
        if now and before and all(n < b for n, b in zip(now, before)):
            print("%.6f %.6f" % (pressed, time.monotonic()))
            return
        time.sleep(0.0005)
    print("%.6f -1" % pressed)


def save(keys, prefix, timeout):
    screen = Screen()
    codes, saving = screen.keycodes(keys), screen.keycodes("Control_L+s")
    active, name, utf8 = screen.atom("_NET_ACTIVE_WINDOW"), screen.atom("_NET_WM_NAME"), screen.atom("UTF8_STRING")
    window_atom = 33  # XA_WINDOW
    wanted = prefix.encode()
    pressed = screen.chord(codes)
    while time.monotonic() - pressed < timeout:
        window = screen.property(screen.root, active, window_atom, True)
        if window:
            title = screen.property(window, name, utf8, False)
            if title and title.startswith(wanted) and screen.viewable(window):
                print("%.6f %.6f %d" % (pressed, screen.chord(saving), window))
                return
        time.sleep(0.0005)
    print("%.6f -1 0" % pressed)


def watch(folder, timeout):
    process = subprocess.Popen(["inotifywait", "-m", "-e", "close_write", "-e", "moved_to", "--format", "%f", folder],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for line in process.stderr:
        if "Watches established" in line:
            break
    print("ready", flush=True)
    found = []

    def read():
        for name in process.stdout:
            name = name.strip()
            if name and not name.startswith("."):
                found.append((time.monotonic(), name))
                return

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(timeout)
    process.terminate()
    print("%.6f %s" % found[0] if found else "-1", flush=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command = sys.argv[1]
    if command == "chord" and len(sys.argv) == 3:
        screen = Screen()
        print("%.6f" % screen.chord(screen.keycodes(sys.argv[2])))
    elif command == "dims" and len(sys.argv) == 6:
        dims(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    elif command == "save" and len(sys.argv) == 5:
        save(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif command == "watch" and len(sys.argv) == 4:
        watch(sys.argv[2], float(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
