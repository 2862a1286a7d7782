#!/usr/bin/env python3
"""Plays a panel of the desktop for the end-to-end tests: a dock window along the bottom edge of
the screen that reserves its band, as a taskbar does.

  test_dock.py HEIGHT

The window is HEIGHT pixels tall and as wide as the screen, of the type _NET_WM_WINDOW_TYPE_DOCK,
and reserves the band with _NET_WM_STRUT_PARTIAL (and _NET_WM_STRUT for older window managers),
both set before it is mapped. Once the server has mapped it, it prints "ready"; it keeps the
window until it is killed.

Uses libX11 through ctypes; the standard library otherwise.
"""

import ctypes
import ctypes.util
import signal
import sys


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit() or int(sys.argv[1]) <= 0:
        sys.exit(__doc__)
    height = int(sys.argv[1])
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("test_dock: cannot open the display")
    screen = x11.XDefaultScreen(dpy)
    width, full = x11.XDisplayWidth(dpy, screen), x11.XDisplayHeight(dpy, screen)
    root = x11.XDefaultRootWindow(dpy)
    window = x11.XCreateSimpleWindow(dpy, root, 0, full - height, width, height, 0, 0, 0x3A3A3A)

    def atom(name):
        return x11.XInternAtom(dpy, name.encode(), 0)

    xa_atom, xa_cardinal, replace = 4, 6, 0
    kind = (ctypes.c_long * 1)(atom("_NET_WM_WINDOW_TYPE_DOCK"))
    x11.XChangeProperty(dpy, window, atom("_NET_WM_WINDOW_TYPE"), xa_atom, 32, replace, kind, 1)
    # left, right, top, bottom, then the start and end of each band.
    partial = (ctypes.c_long * 12)(0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1)
    x11.XChangeProperty(dpy, window, atom("_NET_WM_STRUT_PARTIAL"), xa_cardinal, 32, replace, partial, 12)
    strut = (ctypes.c_long * 4)(0, 0, 0, height)
    x11.XChangeProperty(dpy, window, atom("_NET_WM_STRUT"), xa_cardinal, 32, replace, strut, 4)
    # Its place and size, given by the program so that the window manager keeps them.
    us_position, us_size, p_position, p_size, p_min, p_max = 1, 2, 4, 8, 16, 32
    hints = (ctypes.c_long * 18)(us_position | us_size | p_position | p_size | p_min | p_max, 0, full - height,
                                 width, height, width, height, width, height, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    xa_wm_normal_hints, xa_wm_size_hints = 40, 41
    x11.XChangeProperty(dpy, window, xa_wm_normal_hints, xa_wm_size_hints, 32, replace, hints, 18)
    x11.XMapWindow(dpy, window)
    x11.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
    x11.XMoveWindow(dpy, window, 0, full - height)
    x11.XSync(dpy, 0)
    print("ready", flush=True)
    signal.pause()  # until the test ends it


if __name__ == "__main__":
    main()
