#!/usr/bin/env python3
"""Grabs a square of the screen, quickly and repeatedly, for the end-to-end tests of the
ripples (ImageMagick's `import` takes a few hundred milliseconds to start, longer than a
ripple lives).

  xgrab.py X Y RADIUS OUT_PREFIX [--frames N] [--every S]

Writes OUT_PREFIX-<i>.ppm (binary PPM) of the square of side 2 RADIUS + 1 around (X, Y),
N frames (default 1) S seconds apart (default 0.03), and prints one line per frame: the
frame's file and the seconds since the program started.

Uses libX11 through ctypes (XGetImage of the root window, which a compositing manager
paints); the standard library otherwise.
"""

import argparse
import ctypes
import ctypes.util
import sys
import time

started = time.monotonic()


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("x", type=int)
    parser.add_argument("y", type=int)
    parser.add_argument("radius", type=int)
    parser.add_argument("prefix")
    parser.add_argument("--frames", type=int, default=1)
    parser.add_argument("--every", type=float, default=0.03)
    args = parser.parse_args()
    if not 1 <= args.frames <= 200 or not 1 <= args.radius <= 400:
        sys.exit("xgrab: frames or radius out of range")

    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage = None  # a macro in Xlib; the image's own destroy function is used
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("xgrab: cannot open the display")
    root = x11.XDefaultRootWindow(dpy)
    side = 2 * args.radius + 1
    left, top = args.x - args.radius, args.y - args.radius
    all_planes, z_pixmap = 0xFFFFFFFF, 2

    for frame in range(args.frames):
        due = started + frame * args.every
        while time.monotonic() < due:
            time.sleep(0.002)
        taken = time.monotonic() - started
        image = x11.XGetImage(dpy, root, left, top, side, side, all_planes, z_pixmap)
        if not image:
            sys.exit("xgrab: XGetImage failed")
        img = image.contents
        if img.bits_per_pixel != 32 or img.red_mask != 0xFF0000 or img.blue_mask != 0xFF:
            sys.exit("xgrab: unsupported pixel layout (%d bpp)" % img.bits_per_pixel)
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        out = bytearray(3 * img.width * img.height)
        for row in range(img.height):
            line = raw[row * img.bytes_per_line : row * img.bytes_per_line + 4 * img.width]
            base = 3 * img.width * row
            # Little-endian B, G, R, X per pixel.
            out[base : base + 3 * img.width : 3] = line[2::4]
            out[base + 1 : base + 3 * img.width : 3] = line[1::4]
            out[base + 2 : base + 3 * img.width : 3] = line[0::4]
        path = "%s-%d.ppm" % (args.prefix, frame)
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (img.width, img.height))
            f.write(out)
        print("%s %.3f" % (path, taken))


if __name__ == "__main__":
    main()
