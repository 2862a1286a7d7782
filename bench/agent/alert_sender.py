#!/usr/bin/env python3
"""Sends agent alerts to the running tocka and starts paplay on the same tone, taking turns,
and logs each send for bench/e2e/onset_latency.py.

  alert_sender.py --log FILE --count N --interval S --wav FILE [--link LINK]

Every INTERVAL seconds one alert: tocka's "HandleLinks" method on the session bus with LINK
(what a later launch of tocka, or xdg-open through it, hands over), stamped with
CLOCK_MONOTONIC just before the call; half an interval later `paplay WAV` is started, stamped
just before the spawn. The log gets "tocka I T 1" and "paplay I T 1" lines. tocka lets one
alert of an agent and event through every 2 s and at most 12 a minute, so the interval must be
at least 5 s for every alert to sound.
"""

import argparse
import subprocess
import sys
import time

from gi.repository import Gio, GLib


def sleep_until(moment):
    left = moment - time.monotonic()
    if left > 0:
        time.sleep(left)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--interval", type=float, default=5.1)
    parser.add_argument("--wav", required=True)
    parser.add_argument("--link", default="tocka://agent?agent=claude&event=stop")
    args = parser.parse_args()

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    players = []
    start = time.monotonic() + 0.2
    with open(args.log, "w") as log:
        for i in range(args.count):
            sleep_until(start + i * args.interval)
            sent = time.monotonic()
            bus.call_sync("com.tocka.app", "/com/tocka/app", "com.tocka.app.Instance", "HandleLinks",
                          GLib.Variant("(as)", ([args.link],)), None, Gio.DBusCallFlags.NONE, 10000, None)
            log.write("tocka %d %.6f 1\n" % (i, sent))
            sleep_until(start + (i + 0.5) * args.interval)
            sent = time.monotonic()
            players.append(subprocess.Popen(["paplay", args.wav], stdout=subprocess.DEVNULL))
            log.write("paplay %d %.6f 1\n" % (i, sent))
            log.flush()
            players = [p for p in players if p.poll() is None]
    for player in players:
        player.wait(30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
