#!/usr/bin/env python3
"""Sends pointer and key events through XTest at known times and logs when each was sent,
for the end-to-end tests and the whole-process benchmarks.

  xsend.py clicks X Y COUNT [--interval S] [--hold S] [--button N] [--log FILE]
      moves the pointer to (X, Y), then presses and releases the button COUNT times;
      the press of each click starts INTERVAL seconds after the previous one
  xsend.py keys KEYCODE COUNT [--interval S] [--hold S] [--log FILE]
      presses and releases the key (an X key code) COUNT times
  xsend.py mixed X Y KEYCODE COUNT [--interval S] [--hold S] [--log FILE]
      alternates a click and a key press, COUNT of each
  xsend.py sequence KEYCODE,KEYCODE,... [--interval S] [--hold S] [--log FILE]
      presses and releases the keys in turn, once each
  xsend.py drag X1 Y1 X2 Y2 [--steps N] [--interval S]
      moves the pointer to (X1, Y1), presses the left button and moves it to (X2, Y2) in N
      steps (12), INTERVAL seconds apart (0.05), as a hand does (XTest motion, not a warp), and
      keeps the button down
  xsend.py up
      lets the left button go
  xsend.py moves X Y RADIUS COUNT [--interval S]
      moves the pointer COUNT times around a circle of RADIUS pixels about (X, Y), 16 steps a
      turn, one move every INTERVAL seconds

Every event is flushed and confirmed by the server (XSync) before the next step. The log has
one line per press: "<kind> <index> <monotonic seconds just before the press was sent>
<monotonic seconds once the server confirmed it>", written and flushed at once, so a reader
learns what was surely delivered even while this program still runs.

Uses libX11 and libXtst through ctypes; the standard library otherwise.
"""

import argparse
import ctypes
import ctypes.util
import math
import os
import sys
import time


def load(name, soname):
    path = ctypes.util.find_library(name) or soname
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        sys.exit("xsend: cannot load %s: %s" % (soname, error))


x11 = load("X11", "libX11.so.6")
xtst = load("Xtst", "libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_ulong]


class Sender:
    def __init__(self, log_path):
        self.dpy = x11.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("xsend: cannot open the display %r" % os.environ.get("DISPLAY"))
        self.log = open(log_path, "a", buffering=1) if log_path else None

    def _sync(self):
        x11.XSync(self.dpy, 0)

    def move(self, x, y):
        xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self._sync()

    def press(self, kind, index, send):
        before = time.monotonic()
        send(True)
        self._sync()
        after = time.monotonic()
        if self.log:
            self.log.write("%s %d %.6f %.6f\n" % (kind, index, before, after))
        return before

    def button(self, number, down):
        xtst.XTestFakeButtonEvent(self.dpy, number, 1 if down else 0, 0)

    def key(self, code, down):
        xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)

    def release(self, send):
        send(False)
        self._sync()

    def close(self):
        x11.XCloseDisplay(self.dpy)
        if self.log:
            self.log.close()


def sleep_until(deadline):
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(left, 0.05))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("clicks", "keys", "mixed"):
        p = sub.add_parser(name)
        if name in ("clicks", "mixed"):
            p.add_argument("x", type=int)
            p.add_argument("y", type=int)
        if name in ("keys", "mixed"):
            p.add_argument("keycode", type=int)
        p.add_argument("count", type=int)
        p.add_argument("--interval", type=float, default=0.25)
        p.add_argument("--hold", type=float, default=0.03)
        p.add_argument("--button", type=int, default=1)
        p.add_argument("--log")
    p = sub.add_parser("sequence")
    p.add_argument("keycodes")
    p.add_argument("--interval", type=float, default=0.25)
    p.add_argument("--hold", type=float, default=0.03)
    p.add_argument("--log")
    p = sub.add_parser("drag")
    for name in ("x1", "y1", "x2", "y2"):
        p.add_argument(name, type=int)
    p.add_argument("--steps", type=int, default=12)
    p.add_argument("--interval", type=float, default=0.05)
    sub.add_parser("up")
    p = sub.add_parser("moves")
    for name in ("x", "y", "radius", "count"):
        p.add_argument(name, type=int)
    p.add_argument("--interval", type=float, default=1 / 60)
    args = parser.parse_args()
    if args.command in ("drag", "up"):
        sender = Sender(None)
        if args.command == "drag":
            sender.move(args.x1, args.y1)
            sender.button(1, True)
            sender._sync()
            for i in range(1, max(1, args.steps) + 1):
                time.sleep(args.interval)
                sender.move(args.x1 + (args.x2 - args.x1) * i // args.steps, args.y1 + (args.y2 - args.y1) * i // args.steps)
        else:
            sender.button(1, False)
            sender._sync()
        sender.close()
        return
    if args.command == "sequence":
        try:
            codes = [int(code) for code in args.keycodes.split(",")]
        except ValueError:
            sys.exit("xsend: key codes are numbers separated by commas")
        args.count = len(codes)
    if args.count < 0 or args.count > 100000 or args.interval < 0 or getattr(args, "hold", 0) < 0:
        sys.exit("xsend: count, interval or hold out of range")

    if args.command == "moves":
        sender = Sender(None)
        start = time.monotonic()
        for i in range(args.count):
            sleep_until(start + i * args.interval)
            angle = 2 * math.pi * (i % 16) / 16
            sender.move(args.x + round(args.radius * math.cos(angle)), args.y + round(args.radius * math.sin(angle)))
        sender.close()
        return

    sender = Sender(args.log)
    steps = []
    if args.command == "sequence":
        for i, code in enumerate(codes):
            steps.append(("key", i, lambda down, code=code: sender.key(code, down)))
    if args.command in ("clicks", "mixed"):
        sender.move(args.x, args.y)
    for i in range(args.count if args.command != "sequence" else 0):
        if args.command in ("clicks", "mixed"):
            steps.append(("click", i, lambda down: sender.button(args.button, down)))
        if args.command in ("keys", "mixed"):
            steps.append(("key", i, lambda down: sender.key(args.keycode, down)))

    start = time.monotonic()
    for n, (kind, index, send) in enumerate(steps):
        sleep_until(start + n * args.interval)
        pressed = sender.press(kind, index, send)
        sleep_until(pressed + args.hold)
        sender.release(send)
    sender.close()


if __name__ == "__main__":
    main()
