#!/usr/bin/env python3
"""Reads a 16-bit PCM recording (WAV, or raw s16le stereo 48 kHz with --raw) and describes
the sound in it, for the end-to-end tests and the whole-process benchmarks.

  wavscan.py bursts FILE    one line per burst of sound:
                            start_ms end_ms peak rms_left rms_right
  wavscan.py impacts FILE   one line per impact (a sharp attack): its time in ms, its
                            time counting only the milliseconds that carry sound, its peak
  wavscan.py sounds FILE    one line per sound, the time in ms where it begins: each impact,
                            and each burst of at least --min-ms holding none that begins over
                            --apart-ms after the burst before ended (a sound whose attack a busy
                            output lost, only its tail heard; a piece after a shorter dropout
                            belongs to the sound before)
  wavscan.py summary FILE   shell assignments: bursts=N impacts=N peak=N first_ms=N
                            left_rms=N right_rms=N (whole recording), last_ms=N (where the
                            last burst ends), sounding_ms=N (milliseconds louder than the
                            threshold: a sound's length, gaps where the output ran dry left
                            out), length_ms=N
  wavscan.py spectrum FILE --freq F [--freq F...]
                            per frequency one line "F SHARE ENERGY": the share (0..1) of the
                            sound's energy (the channels' mean, within --from-ms/--to-ms)
                            that lies within --band-hz (default 15) of F, by a DFT over those
                            bins, and that energy (sum of squared samples); energies of
                            recordings of one level add up sound by sound, whenever each
                            played

Options: --threshold N (a sample louder than N of 32767 is sound; default 200),
--gap-ms N (quieter stretches shorter than this join two bursts; default 25),
--from-ms/--to-ms (only that part of the recording), --raw (headerless s16le stereo 48 kHz).

The null sink's monitor carries exact digital silence between sounds, so the threshold only
has to stay clear of a sound's own decaying tail. Standard library only.
"""

import argparse
import array
import math
import struct
import sys

BLOCK_MS = 1


def read_wav(path):
    """(rate, channels, sample width, PCM bytes) of a RIFF/WAVE file, plain or extensible
    format; a data chunk whose size was never filled in (a recorder stopped hard) runs to the
    end of the file."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        sys.exit("wavscan: %s is not a WAV file" % path)
    pos, fmt = 12, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos : pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
        body = pos + 8
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", blob, body)
        elif tag == b"data":
            if fmt is None:
                break
            end = len(blob) if size in (0, 0xFFFFFFFF) or body + size > len(blob) else body + size
            tag_, channels, rate, _, _, bits = fmt
            if tag_ not in (1, 0xFFFE):
                sys.exit("wavscan: %s is not PCM" % path)
            return rate, channels, bits // 8, blob[body:end]
        pos = body + size + (size & 1)
    sys.exit("wavscan: %s has no PCM data" % path)


def load(path, raw):
    """Returns (rate, left, right) as arrays of ints; a mono file gives the same array twice."""
    if raw:
        rate, channels, width = 48000, 2, 2
        with open(path, "rb") as f:
            data = f.read()
    else:
        rate, channels, width, data = read_wav(path)
    if width != 2:
        sys.exit("wavscan: %s is not 16-bit PCM" % path)
    data = data[: len(data) - len(data) % (2 * channels)]
    samples = array.array("h")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    if channels == 1:
        return rate, samples, samples
    return rate, samples[0::channels], samples[1::channels]


def block_peaks(rate, left, right):
    """Peak of |sample| over both channels in every 1 ms block."""
    size = max(1, rate * BLOCK_MS // 1000)
    peaks = []
    for start in range(0, len(left), size):
        l = left[start : start + size]
        r = right[start : start + size]
        peaks.append(max(max(l), -min(l), max(r), -min(r)))
    return size, peaks


def find_bursts(peaks, threshold, gap_blocks):
    """[(first_block, last_block)] of runs of loud blocks; short quiet gaps are bridged."""
    bursts = []
    start = last = None
    for i, p in enumerate(peaks):
        if p <= threshold:
            continue
        if start is not None and i - last <= gap_blocks:
            last = i
            continue
        if start is not None:
            bursts.append((start, last))
        start = last = i
    if start is not None:
        bursts.append((start, last))
    return bursts


def find_impacts(peaks, threshold):
    """Blocks where a sharp attack begins: loud (above the threshold and above 15 % of the
    loudest block within the next 200 ms), at least 4 times the loudest of the 3 sounding
    blocks before, and at least 15 ms of sound after the previous impact. A sound's own decay
    and its ringing never jump like that; the start of another sound, even over the tail of the
    last one, does. Blocks of digital silence inside a sound (an output that ran dry for a
    moment) are skipped, so the sound resuming after them is no new attack."""
    impacts = []
    sounding = []  # indexes of the blocks that are not digital silence, up to now
    for i, p in enumerate(peaks):
        if p == 0:
            continue
        before = max((peaks[j] for j in sounding[-3:]), default=0)
        sounding.append(i)
        if p <= threshold:
            continue
        if p < 4 * max(before, threshold / 4):
            continue
        if p < 0.15 * max(peaks[max(0, i - 200) : i + 200]):
            continue
        if impacts and len(sounding) - 1 - sound_index(sounding, impacts[-1]) < 15:
            continue
        impacts.append(i)
    return impacts


def sound_index(sounding, block):
    """How many sounding blocks precede the block (a sounding one)."""
    lo, hi = 0, len(sounding)
    while lo < hi:
        mid = (lo + hi) // 2
        if sounding[mid] < block:
            lo = mid + 1
        else:
            hi = mid
    return lo


def rms(values):
    if not values:
        return 0.0
    return math.sqrt(sum(v * v for v in values) / len(values))


def dft_power(samples, rate, freq):
    """|X(freq)|^2 of the samples by the Goertzel recurrence."""
    coeff = 2.0 * math.cos(2.0 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def band_share(samples, rate, freq, band_hz):
    """(share, energy) of the samples' energy in the DFT bins within band_hz of freq
    (Parseval: the energy is the sum of x^2, and a real signal's positive bin k holds
    2|X_k|^2 / N of it)."""
    n = len(samples)
    energy = sum(x * x for x in samples)
    if n == 0 or energy == 0:
        return 0.0, 0.0
    step = rate / n
    low = max(1, math.ceil((freq - band_hz) / step))
    high = min(n // 2 - 1, math.floor((freq + band_hz) / step))
    power = sum(dft_power(samples, rate, k * step) for k in range(low, high + 1))
    share = min(1.0, 2.0 * power / n / energy)
    return share, share * energy


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=("bursts", "impacts", "sounds", "summary", "spectrum"))
    parser.add_argument("file")
    parser.add_argument("--threshold", type=int, default=200)
    parser.add_argument("--gap-ms", type=int, default=25)
    parser.add_argument("--min-ms", type=int, default=30)
    parser.add_argument("--apart-ms", type=int, default=60)
    parser.add_argument("--from-ms", type=float, default=0)
    parser.add_argument("--to-ms", type=float, default=None)
    parser.add_argument("--raw", action="store_true")
    parser.add_argument("--freq", type=float, action="append", default=[])
    parser.add_argument("--band-hz", type=float, default=15.0)
    args = parser.parse_args()

    rate, left, right = load(args.file, args.raw)
    first = int(args.from_ms * rate / 1000)
    last = len(left) if args.to_ms is None else min(len(left), int(args.to_ms * rate / 1000))
    left, right = left[first:last], right[first:last]
    if args.command == "spectrum":
        mono = [(l + r) / 2.0 for l, r in zip(left, right)]
        for freq in args.freq:
            share, energy = band_share(mono, rate, freq, args.band_hz)
            print("%g %.3f %.6g" % (freq, share, energy))
        return
    offset_ms = args.from_ms
    size, peaks = block_peaks(rate, left, right)
    gap_blocks = max(1, args.gap_ms // BLOCK_MS)
    bursts = find_bursts(peaks, args.threshold, gap_blocks)
    impacts = find_impacts(peaks, args.threshold)
    ms = lambda block: offset_ms + block * BLOCK_MS

    if args.command == "bursts":
        for a, b in bursts:
            l = left[a * size : (b + 1) * size]
            r = right[a * size : (b + 1) * size]
            print("%.1f %.1f %d %.1f %.1f" % (ms(a), ms(b + 1), max(peaks[a : b + 1]), rms(l), rms(r)))
    elif args.command == "impacts":
        sounding = [i for i, p in enumerate(peaks) if p > 0]
        for i in impacts:
            # Also the time counted in sounding blocks only: dropouts of the output stretch
            # the real time between two strikes of one sound, not this one.
            print("%.1f %.1f %d" % (ms(i), sound_index(sounding, i) * BLOCK_MS, max(peaks[i : i + 3])))
    elif args.command == "sounds":
        begins = list(impacts)
        for k, (a, b) in enumerate(bursts):
            if any(a <= i <= b for i in impacts) or (b + 1 - a) * BLOCK_MS < args.min_ms:
                continue
            if k > 0 and (a - bursts[k - 1][1] - 1) * BLOCK_MS <= args.apart_ms:
                continue
            begins.append(a)
        for i in sorted(begins):
            print("%.1f" % ms(i))
    else:
        loud = [(a * size, (b + 1) * size) for a, b in bursts]
        l = [v for a, b in loud for v in left[a:b]]
        r = [v for a, b in loud for v in right[a:b]]
        print("bursts=%d" % len(bursts))
        print("impacts=%d" % len(impacts))
        print("peak=%d" % max(peaks, default=0))
        print("first_ms=%.1f" % (ms(bursts[0][0]) if bursts else -1))
        print("left_rms=%.1f" % rms(l))
        print("right_rms=%.1f" % rms(r))
        print("last_ms=%d" % (ms(bursts[-1][1] + 1) if bursts else -1))
        print("sounding_ms=%d" % sum(1 for p in peaks if p > args.threshold))
        print("length_ms=%d" % ms(len(peaks)))


if __name__ == "__main__":
    main()
