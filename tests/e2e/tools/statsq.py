#!/usr/bin/env python3
"""Reads tocka's click statistics file ("stats.json") for the end-to-end tests.

  statsq.py FILE valid          exit 0 when the file is complete statistics (all members, the
                                right types, every day record whole); prints what is wrong
  statsq.py FILE day FIELD      today's "left", "right", "other" or "scrollTicks" (0 without a
                                record for today)
  statsq.py FILE apps           today's per-app counts, one "ID COUNT" line each
  statsq.py FILE name ID        the display name stored for an app id
  statsq.py FILE days           the day keys, one a line

Today is the local date as "YYYY-MM-DD"; --day KEY asks for another day.
"""

import argparse
import json
import sys
import time

DAY_COUNTS = ("left", "right", "other", "scrollTicks")


def whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


def problems(stats):
    if not isinstance(stats, dict):
        return ["the file is not a JSON object"]
    found = []
    days = stats.get("days")
    if not isinstance(days, dict):
        found.append("no object \"days\"")
        days = {}
    if not isinstance(stats.get("appNames"), dict):
        found.append("no object \"appNames\"")
    seconds = stats.get("recordingSeconds")
    if not isinstance(seconds, (int, float)) or isinstance(seconds, bool):
        found.append("no number \"recordingSeconds\"")
    if not whole(stats.get("recordingsCount")):
        found.append("no whole number \"recordingsCount\"")
    for key, day in days.items():
        if len(key) != 10 or key[4] != "-" or key[7] != "-":
            found.append("day key %r is not YYYY-MM-DD" % key)
        if not isinstance(day, dict):
            found.append("day %s is not an object" % key)
            continue
        for field in DAY_COUNTS:
            if not whole(day.get(field)) or day[field] < 0:
                found.append("day %s: %r is not a count" % (key, field))
        apps = day.get("apps")
        if not isinstance(apps, dict) or not all(whole(v) for v in apps.values()):
            found.append("day %s: \"apps\" is not an object of counts" % key)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("command", choices=("valid", "day", "apps", "name", "days"))
    parser.add_argument("argument", nargs="?")
    parser.add_argument("--day", default=time.strftime("%Y-%m-%d"))
    args = parser.parse_args()
    try:
        with open(args.file, encoding="utf-8") as f:
            stats = json.load(f)
    except (OSError, ValueError) as error:
        sys.exit("statsq: cannot read %s: %s" % (args.file, error))

    if args.command == "valid":
        found = problems(stats)
        for line in found:
            print(line)
        sys.exit(1 if found else 0)
    if problems(stats):
        sys.exit("statsq: %s is not valid statistics" % args.file)
    day = stats["days"].get(args.day)
    if args.command == "day":
        if args.argument not in DAY_COUNTS:
            sys.exit("statsq: day needs one of %s" % ", ".join(DAY_COUNTS))
        print(day[args.argument] if day else 0)
    elif args.command == "apps":
        for app, count in sorted((day or {}).get("apps", {}).items()):
            print(app, count)
    elif args.command == "name":
        name = stats["appNames"].get(args.argument)
        if name is None:
            sys.exit(1)
        print(name)
    else:
        for key in sorted(stats["days"]):
            print(key)


if __name__ == "__main__":
    main()
