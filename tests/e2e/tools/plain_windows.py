#!/usr/bin/env python3
"""Shows windows of one plain colour at known places of the screen, playing the other programs
on the desktop for the end-to-end tests (known colours where a capture must read them).

  plain_windows.py X,Y,W,H,RRGGBB [X,Y,W,H,RRGGBB ...]

Places are screen pixels (the X server's, as xdotool's). The windows are override-redirect, so
no window manager moves or decorates them, and lie below every other window, as a desktop's
picture would (later ones above earlier ones): the windows a test opens afterwards show over
them. Once the server has mapped all of them it prints "ready"; it keeps them until it is
killed.

Uses libX11 through ctypes; the standard library otherwise.
"""

import ctypes
import ctypes.util
import signal
import sys


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
        ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("cursor", ctypes.c_ulong),
    ]


def parse(spec):
    parts = spec.split(",")
    if len(parts) != 5:
        sys.exit("plain_windows: %r is not X,Y,W,H,RRGGBB" % spec)
    x, y, w, h = (int(p) for p in parts[:4])
    if w <= 0 or h <= 0:
        sys.exit("plain_windows: %r has no size" % spec)
    return x, y, w, h, int(parts[4], 16)


def main():
    windows = [parse(spec) for spec in sys.argv[1:]]
    if not windows:
        sys.exit(__doc__)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateWindow.restype = ctypes.c_ulong
    x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                                  ctypes.c_ulong, ctypes.POINTER(XSetWindowAttributes)]
    x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XLowerWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("plain_windows: cannot open the display")
    root = x11.XDefaultRootWindow(dpy)
    copy_from_parent, input_output = 0, 1
    cw_back_pixel, cw_override_redirect = 1 << 1, 1 << 9
    made = []
    for x, y, w, h, colour in windows:
        attributes = XSetWindowAttributes()
        attributes.background_pixel = colour
        attributes.override_redirect = 1
        window = x11.XCreateWindow(dpy, root, x, y, w, h, 0, copy_from_parent, input_output, None,
                                   cw_back_pixel | cw_override_redirect, ctypes.byref(attributes))
        x11.XMapRaised(dpy, window)
        made.append(window)
    for window in reversed(made):  # to the bottom, keeping their own order
        x11.XLowerWindow(dpy, window)
    x11.XSync(dpy, 0)
    print("ready", flush=True)
    signal.pause()  # until the test ends it


if __name__ == "__main__":
    main()
