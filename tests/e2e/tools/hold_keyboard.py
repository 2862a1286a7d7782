#!/usr/bin/env python3
"""Holds an active grab of the keyboard, as a lock screen or a password prompt does, for the
end-to-end tests: prints "grabbed" once the X server granted the grab, then keeps it until its
standard input closes or it is killed.

  hold_keyboard.py

Uses libX11 through ctypes; the standard library otherwise.
"""

import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                              ctypes.c_ulong]
x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0

dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("hold_keyboard: cannot open the display")
root = x11.XDefaultRootWindow(dpy)
status = x11.XGrabKeyboard(dpy, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0)
x11.XSync(dpy, 0)
if status != GRAB_SUCCESS:
    sys.exit("hold_keyboard: the X server refused the grab (%d)" % status)
print("grabbed", flush=True)
sys.stdin.read()
x11.XUngrabKeyboard(dpy, 0)
x11.XSync(dpy, 0)
