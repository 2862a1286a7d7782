#!/usr/bin/env python3
"""How soon a keep-awake hold is taken, for bench/e2e/keep_awake.sh:

  hold_latency.py keys COUNT KEYSYM [--mods KEYSYM,...]
      COUNT times: holds the modifiers, presses and releases the key through XTest (sent with
      tests/e2e/tools/xsend.py's sender) and polls logind's ListInhibitors on the system bus
      until it lists a block row (what "idle", who "tocka"); then presses the key again and
      waits until the row is gone. Prints one line per hold: milliseconds from sending the
      press to the first listing that shows it.
  hold_latency.py saver COUNT -- CMD [ARGS...]
      COUNT times: starts CMD in a process group of its own and polls the X server's screen
      saver (GetScreenSaver) until its timeout is 0 (`xset s off`, what xdg-screensaver does
      without a desktop); then sends the group SIGTERM, waits for CMD and for the timeout to
      come back. Prints milliseconds from starting CMD to the first poll that saw 0.

Times are CLOCK_MONOTONIC; polls go out back to back with 0.5 ms between them. A hold not seen
within 10 s prints -1 (and stops the run: what comes after would not be measured the same way).
"""

import ctypes
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.environ.get("E2E_TOOLS", os.path.join(os.path.dirname(__file__), "../../tests/e2e/tools")))
from xsend import Sender, x11  # noqa: E402  (the e2e tools' XTest sender)

POLL = 0.0005
TIMEOUT = 10.0


def wait_until(check, timeout=TIMEOUT):
    """Polls check() until it is true; the monotonic time of that poll, or None."""
    end = time.monotonic() + timeout
    while True:
        if check():
            return time.monotonic()
        if time.monotonic() > end:
            return None
        time.sleep(POLL)


def logind_rows():
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)

    def rows():
        reply = bus.call_sync("org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "ListInhibitors", None,
                              GLib.VariantType("(a(ssssuu))"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]
    return rows


def keys(count, keysym, mods):
    rows = logind_rows()

    def held():
        return any(r[0] == "idle" and r[1] == "tocka" and r[3] == "block" for r in rows())
    sender = Sender(None)
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    mod_codes = [x11.XKeysymToKeycode(sender.dpy, m) for m in mods]
    code = x11.XKeysymToKeycode(sender.dpy, keysym)
    if not code or not all(mod_codes):
        sys.exit("hold_latency: no key code for a keysym")

    def press():
        for m in mod_codes:
            sender.key(m, True)
        sender._sync()
        sent = time.monotonic()
        sender.key(code, True)
        sender._sync()
        sender.key(code, False)
        for m in reversed(mod_codes):
            sender.key(m, False)
        sender._sync()
        return sent

    if held():
        sys.exit("hold_latency: logind lists a tocka hold before the first press")
    for _ in range(count):
        sent = press()
        seen = wait_until(held)
        print("%.2f" % ((seen - sent) * 1000 if seen else -1), flush=True)
        if seen is None:
            sys.exit(1)
        time.sleep(0.1)
        press()
        if wait_until(lambda: not held()) is None:
            sys.exit("hold_latency: the hold stayed after the second press")
        time.sleep(0.2)
    sender.close()


def saver(count, cmd):
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("hold_latency: cannot open the display")
    x11.XGetScreenSaver.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
    values = [ctypes.c_int() for _ in range(4)]

    def timeout():
        x11.XGetScreenSaver(dpy, *[ctypes.byref(v) for v in values])
        return values[0].value
    before = timeout()
    if before == 0:
        sys.exit("hold_latency: the screen saver is off before the first start (xset s 600 first)")
    for _ in range(count):
        started = time.monotonic()
        proc = subprocess.Popen(cmd, start_new_session=True, stdout=subprocess.DEVNULL)
        seen = wait_until(lambda: timeout() == 0)
        print("%.2f" % ((seen - started) * 1000 if seen else -1), flush=True)
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait()
        if seen is None:
            sys.exit(1)
        if wait_until(lambda: timeout() == before) is None:
            sys.exit("hold_latency: the screen saver's timeout did not come back")
        time.sleep(0.2)
    x11.XCloseDisplay(dpy)


def main():
    args = sys.argv[1:]
    if len(args) >= 3 and args[0] == "keys":
        mods = []
        if len(args) == 5 and args[3] == "--mods":
            mods = [int(m, 0) for m in args[4].split(",")]
        elif len(args) != 3:
            sys.exit(__doc__)
        keys(int(args[1]), int(args[2], 0), mods)
    elif len(args) >= 4 and args[0] == "saver" and args[2] == "--":
        saver(int(args[1]), args[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
