#!/usr/bin/env python3
"""The shortcuts sheet benchmark's peer: a python3-pyatspi walk of an app's menu bar.

    atspi_menu_walk.py PID WALKS

Finds the application of process PID on the accessibility bus, its first menu bar (breadth
first), and walks it as the sheet's own reader does: each entry's role, name and, for menu
items, the key binding of its first action; separators skipped, four levels deep. Prints one
line per walk: "WALK_MS ITEMS SHORTCUTS", then "START_MS" (interpreter start to the first walk).
"""
import sys
import time

started = time.perf_counter()
import pyatspi  # noqa: E402

ITEM_ROLES = {pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM}


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find_menu_bar(app):
    queue = [(app, 0)]
    i = 0
    while i < len(queue) and i < 400:
        node, depth = queue[i]
        i += 1
        if depth > 0 and node.getRole() == pyatspi.ROLE_MENU_BAR:
            return node
        if depth >= 5:
            continue
        for child in node:
            if child is not None:
                queue.append((child, depth + 1))
    return None


def walk(node, depth, counts):
    for child in node:
        if child is None:
            continue
        role = child.getRole()
        if role == pyatspi.ROLE_SEPARATOR:
            continue
        counts[0] += 1
        child.name  # noqa: B018 - read as the sheet reads it
        if role in ITEM_ROLES:
            try:
                if child.queryAction().getKeyBinding(0):
                    counts[1] += 1
            except NotImplementedError:
                pass
        if depth < 4:
            walk(child, depth + 1, counts)


def main():
    pid, walks = int(sys.argv[1]), int(sys.argv[2])
    first = None
    for _ in range(walks):
        begin = time.perf_counter()
        if first is None:
            first = begin
        app = find_app(pid)
        bar = find_menu_bar(app) if app else None
        counts = [0, 0]
        if bar:
            walk(bar, 1, counts)
        print("%.3f %d %d" % ((time.perf_counter() - begin) * 1000, counts[0], counts[1]), flush=True)
    print("%.3f" % ((first - started) * 1000))


main()
