#!/usr/bin/env python3
"""How far the text moved between two captures of the same area, for the teleprompter test.

    scrollshift.py shift A B MAX    prints S: B shows A's content moved up by S pixels (0...MAX),
                                    the shift whose overlapping rows differ least
    scrollshift.py match A B MAX    the same S when B shows A's content moved up by S pixels with
                                    (almost) no other difference, else "none": B is not A moved by
                                    up to MAX pixels (nor by more than half the area's height)
    scrollshift.py orange A         prints "X0 Y0 X1 Y1", the box of brand-orange pixels
                                    (#FF5A1F, within 40 a channel), or "none"

A and B are binary PPM files (P6) of equal size, as `convert ... ppm:` writes them."""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("not an 8-bit P6 file: " + path)
    return int(fields[1]), int(fields[2]), data[i:]


def rows(path, step=4):
    """Each row as brightness samples every `step` pixels."""
    width, height, pixels = read_ppm(path)
    out = []
    for y in range(height):
        base = y * width * 3
        out.append([sum(pixels[base + x * 3:base + x * 3 + 3]) for x in range(0, width, step)])
    return out


def best_shift(a, b, most):
    """(score, S): the mean difference per overlapping row at the shift that has the least."""
    ra, rb = rows(a), rows(b)
    height = len(ra)
    best = None
    for s in range(0, min(most, height // 2) + 1):
        count = height - s
        # A shift is given up as soon as its sum passes the best mean times its rows (it can only
        # grow): the same answer, without comparing every row of every wrong shift.
        limit = None if best is None else best[0] * count
        total = 0
        for y in range(0, count):
            total += sum(abs(p - q) for p, q in zip(ra[y + s], rb[y]))
            if limit is not None and total > limit:
                break
        else:
            score = total / max(1, count)
            if best is None or score < best[0]:
                best = (score, s)
    return best


def shift(a, b, most):
    print(best_shift(a, b, most)[1])


# The largest mean difference per row (summed over its samples) of a capture and a moved one of
# the same text: the fixed marker, which does not move with the text, makes a little (under 200
# at 2x); other text makes over 10,000.
MATCH_LIMIT = 1000


def match(a, b, most):
    score, s = best_shift(a, b, most)
    print(s if score <= MATCH_LIMIT else "none")
    print("score %.1f at %d" % (score, s), file=sys.stderr)


def orange(path):
    width, height, pixels = read_ppm(path)
    box = None
    for y in range(height):
        for x in range(width):
            r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
            if abs(r - 0xFF) < 40 and abs(g - 0x5A) < 40 and abs(b - 0x1F) < 40:
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    print("none" if box is None else "%d %d %d %d" % box)


if __name__ == "__main__":
    if sys.argv[1] == "shift":
        shift(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "match":
        match(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "orange":
        orange(sys.argv[2])
    else:
        raise SystemExit(__doc__)
