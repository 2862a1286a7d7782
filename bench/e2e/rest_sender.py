#!/usr/bin/env python3
"""Sends XTest presses after rests of given lengths, for measuring how fast a sound starts after
a silence, and logs when each was sent.

  rest_sender.py --log FILE [--click X Y LENGTH] [--key KEYCODE LENGTH] [--hold S] REST:COUNT...

Sources: clicks of button 1 at (X, Y) and presses of the key KEYCODE (an X key code); LENGTH is
how long the sound of one press lasts, in seconds. For each REST:COUNT in turn, every source
gets COUNT logged presses, each coming REST seconds (up to a few tenths more) after the end of
that source's previous sound. When a source's previous sound ended longer ago than that (at the
start, or after the other source had its turn), one press that is not logged comes first.

Where the rest leaves room for the other source's sound and some silence around it, the sources
take turns, each press halfway between two of the other's, so both are measured in the same
time; otherwise one source has all its presses for that rest, then the other.

The log is tests/e2e/tools/xsend.py's (its Sender sends, confirms with XSync and logs), one line
per logged press: "<kind> <index> <send time> <confirmed time>", the kind being "r<N>-click" or
"r<N>-key", N counting the REST:COUNT arguments from 1, so a reader can group by rest.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "tools"))
import xsend  # noqa: E402

GAP = 0.3  # silence, at least, between one source's sound and the other's press when taking turns
LATE = 0.5  # a previous sound that ended more than REST + LATE ago calls for an unlogged press


def parse_rests(items):
    rests = []
    for item in items:
        rest, _, count = item.partition(":")
        try:
            rest, count = float(rest), int(count)
        except ValueError:
            sys.exit("rest_sender: %r is not REST:COUNT" % item)
        if not (0 <= rest <= 600 and 0 < count <= 10000):
            sys.exit("rest_sender: %r is out of range" % item)
        rests.append((rest, count))
    return rests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--click", nargs=3, metavar=("X", "Y", "LENGTH"))
    parser.add_argument("--key", nargs=2, metavar=("KEYCODE", "LENGTH"))
    parser.add_argument("--hold", type=float, default=0.03)
    parser.add_argument("rests", nargs="+", metavar="REST:COUNT")
    args = parser.parse_args()
    rests = parse_rests(args.rests)
    if not args.click and not args.key:
        sys.exit("rest_sender: give --click, --key or both")

    sender = xsend.Sender(args.log)
    sources = []  # (name, sound length, send)
    try:
        if args.click:
            x, y, length = int(args.click[0]), int(args.click[1]), float(args.click[2])
            sender.move(x, y)
            sources.append(("click", length, lambda down: sender.button(1, down)))
        if args.key:
            code, length = int(args.key[0]), float(args.key[1])
            sources.append(("key", length, lambda down: sender.key(code, down)))
    except ValueError:
        sys.exit("rest_sender: X, Y, KEYCODE and LENGTH are numbers")
    if any(not 0 <= length <= 10 for _, length, _ in sources) or not 0 <= args.hold <= 1:
        sys.exit("rest_sender: a length or the hold is out of range")

    ends = {}  # source name -> when its last sound ended (monotonic seconds)
    indices = {}

    def press(at, name, length, send, kind):
        xsend.sleep_until(at)
        if kind is None:
            pressed = time.monotonic()
            send(True)
            sender._sync()
        else:
            pressed = sender.press(kind, indices.get(kind, 0), send)
            indices[kind] = indices.get(kind, 0) + 1
        xsend.sleep_until(pressed + args.hold)
        sender.release(send)
        ends[name] = pressed + length

    longest = max(length for _, length, _ in sources)
    for number, (rest, count) in enumerate(rests, 1):
        together = len(sources) > 1 and (rest + longest) / len(sources) >= longest + GAP
        for turn in [sources] if together else [[source] for source in sources]:
            period = rest + max(length for _, length, _ in turn)
            step = period / len(turn)
            names = {name for name, _, _ in turn}
            # The first round starts once every source of the turn has rested and the others'
            # sounds are over, with some silence after them.
            start = time.monotonic() + 0.05
            for j, (name, _, _) in enumerate(turn):
                if name in ends:
                    start = max(start, ends[name] + rest - j * step)
            for name, end in ends.items():
                if name not in names:
                    start = max(start, end + GAP)
            stale = any(name not in ends or start + j * step - ends[name] > rest + LATE
                        for j, (name, _, _) in enumerate(turn))
            rounds = [None] * stale + ["r%d" % number] * count
            for r, prefix in enumerate(rounds):
                for j, (name, length, send) in enumerate(turn):
                    kind = None if prefix is None else "%s-%s" % (prefix, name)
                    press(start + r * period + j * step, name, length, send, kind)
    sender.close()


if __name__ == "__main__":
    main()
