#!/usr/bin/env python3
"""Counts the pixels of a screenshot that show a colour drawn translucent over the
background, for the end-to-end tests of the ripples.

  colorscan.py IMAGE X Y RADIUS COLOR [--min-alpha A] [--tolerance T]

Looks at the square of side 2 RADIUS + 1 around (X, Y). The background is the most common
colour of that square (the drawing covers a minority of it). A pixel counts when it lies on
the blend from the background to COLOR ("#RRGGBB") at an opacity of at least A (default
0.25), within T (default 28) per channel. Prints "COUNT NEAREST FARTHEST": the number of such
pixels and their smallest and largest distance from (X, Y) (-1 -1 without any).

  colorscan.py IMAGE X Y RADIUS - --contrast R

counts instead the pixels whose contrast ratio with the background (relative luminance, as
WCAG defines it) is at least R, whatever their colour: what stands out of a panel.

Reads the image through ImageMagick's `convert` (to a binary PPM); a ".ppm" file is taken as
the square itself (as tools/xgrab.py writes it). Standard library otherwise.
"""

import argparse
import collections
import math
import subprocess
import sys


def read_ppm(blob):
    # P6 <width> <height> <maxval> then bytes; neither convert nor xgrab.py writes comments.
    fields, pos = [], 0
    while len(fields) < 4:
        while blob[pos : pos + 1].isspace():
            pos += 1
        end = pos
        while not blob[end : end + 1].isspace():
            end += 1
        fields.append(blob[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("colorscan: unexpected image format")
    width, height = int(fields[1]), int(fields[2])
    return width, height, blob[pos : pos + width * height * 3]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("image")
    parser.add_argument("x", type=int)
    parser.add_argument("y", type=int)
    parser.add_argument("radius", type=int)
    parser.add_argument("color")
    parser.add_argument("--min-alpha", type=float, default=0.25)
    parser.add_argument("--tolerance", type=float, default=28)
    parser.add_argument("--contrast", type=float, default=None)
    args = parser.parse_args()

    if args.contrast is None:
        text = args.color.lstrip("#")
        color = tuple(int(text[i : i + 2], 16) for i in (0, 2, 4))
    side = 2 * args.radius + 1
    left, top = args.x - args.radius, args.y - args.radius
    if args.image.endswith(".ppm"):
        # Already the square (tools/xgrab.py).
        with open(args.image, "rb") as f:
            blob = f.read()
    else:
        blob = subprocess.run(
            ["convert", args.image, "-crop", "%dx%d+%d+%d" % (side, side, left, top), "+repage",
             "-depth", "8", "ppm:-"],
            check=True, stdout=subprocess.PIPE).stdout
    width, height, pixels = read_ppm(blob)
    triples = [tuple(pixels[i : i + 3]) for i in range(0, len(pixels), 3)]
    background = collections.Counter(triples).most_common(1)[0][0]

    if args.contrast is not None:
        def luminance(rgb):
            def channel(c):
                c /= 255.0
                return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
            r, g, b = (channel(c) for c in rgb)
            return 0.2126 * r + 0.7152 * g + 0.0722 * b

        base = luminance(background)
        distances = []
        for index, pixel in enumerate(triples):
            lum = luminance(pixel)
            if (max(lum, base) + 0.05) / (min(lum, base) + 0.05) < args.contrast:
                continue
            px, py = left + index % width, top + index // width
            distances.append(math.hypot(px - args.x, py - args.y))
        if distances:
            print("%d %.1f %.1f" % (len(distances), min(distances), max(distances)))
        else:
            print("0 -1 -1")
        return

    span = [c - b for c, b in zip(color, background)]
    length2 = sum(s * s for s in span) or 1
    count, distances = 0, []
    for index, pixel in enumerate(triples):
        offset = [p - b for p, b in zip(pixel, background)]
        alpha = max(0.0, min(1.0, sum(o * s for o, s in zip(offset, span)) / length2))
        if alpha < args.min_alpha:
            continue
        if any(abs(o - alpha * s) > args.tolerance for o, s in zip(offset, span)):
            continue
        count += 1
        px, py = left + index % width, top + index // width
        distances.append(math.hypot(px - args.x, py - args.y))
    if distances:
        print("%d %.1f %.1f" % (count, min(distances), max(distances)))
    else:
        print("0 -1 -1")


if __name__ == "__main__":
    main()
