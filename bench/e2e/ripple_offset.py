#!/usr/bin/env python3
"""How long after a click's sound its ripple first shows in a movie.

  ripple_offset.py MOVIE X Y FROM_S

Finds the first sound in the movie's first audio track after FROM_S seconds (a sample louder
than 200/32767), then the first video frame after FROM_S - 0.5 s whose square of 121 pixels
around (X, Y) differs from the frame 0.3 s before the sound (more than 40 of 255 in grey, in
more than 30 pixels: a ripple, not the encoder's noise). Prints "SOUND_S FRAME_S OFFSET_MS".
Uses ffmpeg (frames and their times from its showinfo filter).
"""

import re
import subprocess
import sys

SIDE = 121


def sound_onset(movie, start):
    first = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=start_time", "-of", "csv=p=0",
         movie], capture_output=True, check=True, text=True).stdout.strip()
    origin = float(first) if first not in ("", "N/A") else 0.0
    pcm = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", movie, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"],
        capture_output=True, check=True).stdout
    samples = memoryview(pcm).cast("h")
    for i in range(max(0, int((start - origin) * 48000)), len(samples)):
        if abs(samples[i]) > 200:
            return origin + i / 48000
    sys.exit("ripple_offset: no sound after %.2f s in %s" % (start, movie))


def frames(movie, x, y, start, end):
    run = subprocess.run(
        ["ffmpeg", "-v", "info", "-ss", str(max(0.0, start)), "-to", str(end), "-copyts", "-i", movie, "-map", "0:v:0",
         "-vf", "crop=%d:%d:%d:%d,showinfo" % (SIDE, SIDE, x - SIDE // 2, y - SIDE // 2), "-fps_mode", "passthrough",
         "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True, check=True)
    times = [float(t) for t in re.findall(rb"pts_time:\s*([0-9.]+)", run.stderr)]
    size = SIDE * SIDE
    return [(t, run.stdout[k * size:(k + 1) * size]) for k, t in enumerate(times)]


def main():
    movie, x, y, start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    sound = sound_onset(movie, start)
    shots = frames(movie, x, y, start - 0.5, sound + 1.0)
    before = [pixels for t, pixels in shots if t <= sound - 0.3]
    if not before:
        sys.exit("ripple_offset: no frame before the sound at %.3f s" % sound)
    reference = before[-1]
    for t, pixels in shots:
        if t <= sound - 0.3:
            continue
        if sum(1 for a, b in zip(pixels, reference) if abs(a - b) > 40) > 30:
            print("%.3f %.3f %.1f" % (sound, t, (t - sound) * 1000))
            return
    sys.exit("ripple_offset: no ripple within 1 s of the sound at %.3f s" % sound)


if __name__ == "__main__":
    main()
