#!/usr/bin/env python3
"""Measures, end to end, the time from an input event to its sound on the null sink.

  onset_latency.py --sink SINK --out DIR -- SENDER [ARGS...]

Records the sink's monitor continuously (parec, raw s16le stereo 48 kHz, 5 ms fragments)
while SENDER runs. SENDER writes a log of "<kind> <index> <monotonic send time> <confirmed>"
lines into DIR/send.log (tests/e2e/tools/xsend.py does; so does the "reference" sender here).
Afterwards every logged press is matched with the first sample louder than the threshold
after its send time, and the latencies are summarised per kind.

The shared clock: each chunk parec delivers is stamped with CLOCK_MONOTONIC on arrival. A
sample cannot arrive before the sink rendered it, so arrival - (frames so far / rate) is an
upper bound of the recording's start time, and the smallest of these bounds over the chunks
that arrived within a second or so of an event is the estimate used for that event. (Local,
because a busy machine can make the monitor drop samples, which shifts the mapping for the rest
of the recording.) Its error is the smallest delivery delay of the monitor in that window; it
makes latencies read low, never high. The run prints the median, over the events, of the
typical chunk's lateness after the bound, as a measure of the clock's jitter.
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

RATE = 48000
FRAME = 4  # s16le stereo
SETTLE = 1.0  # seconds of recording before the first event


def record_and_run(sink, out, sender, threshold):
    capture = subprocess.Popen(
        ["parec", "--device=%s.monitor" % sink, "--raw", "--format=s16le", "--rate=48000",
         "--channels=2", "--latency-msec=5", "--client-name=bench-capture"],
        stdout=subprocess.PIPE, bufsize=0)
    data = bytearray()
    bounds = []  # start-time bounds, one per chunk
    arrivals = []
    done = threading.Event()

    def reader():
        fd = capture.stdout.fileno()
        while True:
            chunk = os.read(fd, 4096)
            now = time.monotonic()
            if not chunk:
                break
            data.extend(chunk)
            arrivals.append(now)
            bounds.append(now - (len(data) // FRAME) / RATE)
        done.set()

    thread = threading.Thread(target=reader, daemon=True)
    thread.start()
    deadline = time.monotonic() + 10
    while len(data) < RATE * FRAME // 2:  # half a second of samples flowing
        if time.monotonic() > deadline:
            sys.exit("onset_latency: the monitor delivers no samples")
        time.sleep(0.05)
    # The first chunks come in a burst while the stream starts; the sender waits until that is
    # over, and those chunks are not used for the clock.
    time.sleep(SETTLE)
    settled = time.monotonic() - SETTLE / 2
    result = subprocess.run(sender)
    time.sleep(0.6)
    capture.terminate()
    done.wait(5)
    capture.wait()
    if result.returncode != 0:
        sys.exit("onset_latency: the sender failed (%d)" % result.returncode)
    with open(os.path.join(out, "capture.raw"), "wb") as f:
        f.write(data)
    chunks = [(a, b) for a, b in zip(arrivals, bounds) if a >= settled]

    samples = memoryview(bytes(data)).cast("h")
    frames = len(samples) // 2
    results = {}
    lateness = []
    with open(os.path.join(out, "send.log")) as log:
        for line in log:
            kind, _, sent, _ = line.split()
            sent = float(sent)
            near = sorted(b for a, b in chunks if sent - 1.0 <= a <= sent + 1.5)
            if not near:
                results.setdefault(kind, []).append(None)
                continue
            start = near[0]
            lateness.append(near[len(near) // 2] - start)
            # The search starts 5 ms before the send (the clock's error bound); the tail of an
            # earlier sound still ringing there raises the bar to 4 times its level.
            first = max(0, int((sent - start) * RATE) - RATE // 200)
            last = min(frames, first + RATE // 2)
            tail = max((abs(v) for v in samples[2 * max(0, first - RATE // 100) : 2 * first]), default=0)
            bar = max(threshold, 4 * tail)
            onset = None
            for i in range(first, last):
                if abs(samples[2 * i]) > bar or abs(samples[2 * i + 1]) > bar:
                    onset = i
                    break
            results.setdefault(kind, []).append(None if onset is None else start + onset / RATE - sent)
    lateness.sort()
    return results, (lateness[len(lateness) // 2] if lateness else float("nan"))


def percentile(values, fraction):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))
    return ordered[index]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sink", default="tocka_null")
    parser.add_argument("--out", required=True)
    parser.add_argument("--threshold", type=int, default=64)
    parser.add_argument("--label", action="append", default=[], help="KIND=NAME for the table")
    parser.add_argument("sender", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    sender = args.sender[1:] if args.sender[:1] == ["--"] else args.sender
    labels = dict(item.split("=", 1) for item in args.label)
    results, delay = record_and_run(args.sink, args.out, sender, args.threshold)
    for kind, values in sorted(results.items()):
        found = [v * 1000 for v in values if v is not None]
        name = labels.get(kind, kind)
        if not found:
            print("%-28s %5d events, no sound found" % (name, len(values)))
            continue
        print("%-28s %5d %6d %8.1f %8.1f %8.1f %8.1f" % (
            name, len(values), len(values) - len(found), statistics.median(found),
            percentile(found, 0.95), min(found), max(found)))
    print("(clock: a typical chunk arrives %.1f ms after the start-time bound near an event)" % (delay * 1000))


if __name__ == "__main__":
    main()
