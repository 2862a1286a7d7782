#!/usr/bin/env python3
"""Reads the accessibility tree of the running applications over AT-SPI, for the end-to-end
tests (lib.sh wraps it as ui_*): finds widgets by their accessible name, reads their states,
values and texts, and prints their places on the screen for real clicks.

  atspi.py find NAME [SELECT]       prints "X Y W H" of the match (screen pixels, as xdotool's)
  atspi.py wait NAME [SELECT] [--gone]
                                    waits for a match (with --state: for a match in those
                                    states); with --gone until there is none
  atspi.py states NAME [SELECT]     prints the match's states on one line, e.g. "enabled
                                    focusable checked showing"
  atspi.py value NAME [SELECT]      prints the current value of a slider, spin box or progress
                                    bar (as %g: 50, 0.25)
  atspi.py text NAME [SELECT]       prints the match's text (a line edit's contents, a label's
                                    text); its name when it has no text
  atspi.py labelled LABEL [SELECT]  prints "X Y W H" of the widget that LABEL labels (a combo
                                    box is named by its current text, so a pane gives it a
                                    buddy label); same as find LABEL --labelled
  atspi.py children NAME [SELECT] [--child-role ROLE] [--child-state STATE] [--geometry]
                                    prints the names of the match's children, one a line (a
                                    list's rows, a menu's items), those of that role and in
                                    those states (as --state) only; with --geometry each line
                                    is "X Y W H NAME"
  atspi.py focus NAME [--app APP] [--timeout S]
                                    listens for focus moving to an object named NAME (a
                                    popup menu's items are in no window's tree, but a screen
                                    reader hears each one as it is highlighted): prints
                                    "listening" once its listener is registered, then the
                                    role and name of every object that gains the focus, one
                                    a line; exits 0 at NAME, 1 when the timeout passes first
  atspi.py apps                     prints the names of the applications on the bus (it fails
                                    while the registry does not answer)
  atspi.py tree [--app APP] [--all] prints the tree: role, name, extents, states; --all shows
                                    the hidden parts too

SELECT narrows the match:
  --role ROLE      AT-SPI role name as `tree` prints it: "list item", "check box", "push
                   button", "slider", "combo box", "page tab", "menu item", "label"...
  --app APP        the application's name (default "tocka"; "" for every application)
  --within NAME    only inside an object of that name (a window's title, a card's name)
  --nth N          the Nth match in tree order (default 1)
  --labelled       NAME is a label: the match is the widget it labels (its "labelled by"
                   relation points at the label, or the label's "label for" at it)
  --in-view        the match's centre lies within each of its ancestors (its window, a scroll
                   area's view): a click there reaches it (ui_click uses it)
  --parent         the match is the parent of the object selected (children General --role
                   "list item" --parent: the rows of the list that holds "General")
  --state STATE    the match must have STATE (repeatable; "!STATE": must not have it)
  --timeout S      how long to wait for a match (default 20 s, polled every 0.1 s)

Names match exactly; an empty NAME matches every name (give --role then). Only showing
objects match: their windows are mapped and they are within view. With no match within the
timeout the command prints why on standard error and exits 1.

States are AT-SPI's: checked, enabled, sensitive, focused, focusable, selected, selectable,
showing, visible, active, editable, expanded, pressed, indeterminate...

Qt (6.4) reports extents in its logical pixels: for an application scaled with
QT_SCALE_FACTOR (read from its environment) they are multiplied by the factor, which makes
them the screen's pixels again (test_settings_a11y_smoke.sh checks that under E2E_SCALE=2).

Uses libatspi through GObject introspection (Debian's python3-pyatspi brings it). The
session's accessibility bus must be up and enabled before the application starts (lib.sh's
a11y_enable).
"""

import argparse
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

POLL = 0.1


def role_name(obj):
    return Atspi.role_get_name(obj.get_role())


def state_names(obj):
    states = obj.get_state_set().get_states()
    return [s.value_nick for s in states]


def has_state(obj, nick):
    return nick in state_names(obj)


def present(count, item_at):
    """The items item_at(0) .. item_at(count - 1) that are still there (not None)."""
    return [item for item in (item_at(i) for i in range(count)) if item is not None]


def children(obj):
    return present(obj.get_child_count(), obj.get_child_at_index)


def applications(app):
    desktop = Atspi.get_desktop(0)
    for candidate in children(desktop):
        try:
            if app == "" or candidate.get_name() == app:
                yield candidate
        except GLib.Error:
            continue


def walk(root, showing_only=True):
    """Yields every object under root (root's children first, depth first, in tree order).
    A part that does not show hides its children too, so those are passed over."""
    stack = list(reversed(children(root)))
    while stack:
        obj = stack.pop()
        try:
            if showing_only and not has_state(obj, "showing"):
                continue
            yield obj
            stack.extend(reversed(children(obj)))
        except GLib.Error:
            # The object went away while it was read (a window closing): skip it.
            continue


def scale_of(app):
    """The factor between the application's logical pixels and the screen's, when Qt reports
    extents in logical pixels: QT_SCALE_FACTOR from the process's environment."""
    try:
        pid = app.get_process_id()
        with open("/proc/%d/environ" % pid, "rb") as f:
            env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        return float(env.get(b"QT_SCALE_FACTOR", b"1") or 1)
    except (OSError, ValueError, GLib.Error):
        return 1.0


# Qt 6.4's bridge reports extents in logical (unscaled) pixels; see the header.
QT_EXTENTS_LOGICAL = True
_scale_checked = {}


def extents(obj):
    box = obj.get_extents(Atspi.CoordType.SCREEN)
    x, y, w, h = box.x, box.y, box.width, box.height
    app = obj.get_application()
    key = app.get_process_id() if app is not None else 0
    if key not in _scale_checked:
        _scale_checked[key] = scale_of(app) if app is not None else 1.0
    factor = _scale_checked[key]
    if factor != 1.0 and QT_EXTENTS_LOGICAL:
        x, y, w, h = (round(v * factor) for v in (x, y, w, h))
    return x, y, w, h


def labels_named(root, name):
    for obj in walk(root):
        if obj.get_name() == name:
            yield obj


def relation_targets(obj, kind):
    out = []
    for rel in obj.get_relation_set() or []:
        if rel.get_relation_type() == kind:
            out.extend(present(rel.get_n_targets(), rel.get_target))
    return out


def in_view(obj):
    x, y, w, h = extents(obj)
    cx, cy = x + w // 2, y + h // 2
    if w <= 0 or h <= 0:
        return False
    parent = obj.get_parent()
    while parent is not None and parent.get_role() != Atspi.Role.APPLICATION:
        px, py, pw, ph = extents(parent)
        if pw > 0 and ph > 0 and not (px <= cx < px + pw and py <= cy < py + ph):
            return False
        parent = parent.get_parent()
    return True


def state_ok(obj, wanted):
    have = set(state_names(obj))
    for s in wanted:
        if s.startswith("!"):
            if s[1:] in have:
                return False
        elif s not in have:
            return False
    return True


def matches(args):
    """Every showing object that fits the selection, in tree order."""
    found = []
    for app in applications(args.app):
        roots = [app]
        if args.within:
            roots = [o for o in walk(app) if o.get_name() == args.within]
        seen = set()
        for root in roots:
            if args.labelled:
                candidates = []
                labels = list(labels_named(root, args.name))
                for label in labels:
                    candidates.extend(t for t in relation_targets(label, Atspi.RelationType.LABEL_FOR))
                if not candidates:
                    for obj in walk(root):
                        targets = relation_targets(obj, Atspi.RelationType.LABELLED_BY)
                        if any(t.get_name() == args.name for t in targets):
                            candidates.append(obj)
                pool = [c for c in candidates if has_state(c, "showing")]
            else:
                pool = (o for o in walk(root) if args.name == "" or o.get_name() == args.name)
            for obj in pool:
                key = (id(app), obj.path)
                if key in seen:
                    continue
                if args.role and role_name(obj) != args.role:
                    continue
                if args.state and not state_ok(obj, args.state):
                    continue
                if args.in_view and not in_view(obj):
                    continue
                seen.add(key)
                found.append(obj)
    return found


def describe(args):
    parts = ["%r" % args.name]
    if args.labelled:
        parts = ["the widget labelled %r" % args.name]
    if args.role:
        parts.append("role %r" % args.role)
    if args.within:
        parts.append("within %r" % args.within)
    if args.state:
        parts.append("states %s" % " ".join(args.state))
    if args.in_view:
        parts.append("in view (not scrolled or clipped out of its window)")
    parts.append("in %s" % ("any application" if args.app == "" else "application %r" % args.app))
    return ", ".join(parts)


def poll(args, accept):
    """Calls accept(list of matches) every POLL seconds until it returns something other than
    None, or the timeout passes (then None)."""
    deadline = time.monotonic() + args.timeout
    while True:
        try:
            found = matches(args)
        except GLib.Error:
            found = []
        result = accept(found)
        if result is not None:
            return result
        if time.monotonic() >= deadline:
            return None
        time.sleep(POLL)


def the_match(args):
    def pick(found):
        if len(found) >= args.nth:
            return found[args.nth - 1]
        return None

    obj = poll(args, pick)
    if obj is None:
        sys.exit("atspi: no showing %s within %g s" % (describe(args), args.timeout))
    if args.parent:
        obj = obj.get_parent()
        if obj is None:
            sys.exit("atspi: %s has no parent" % describe(args))
    return obj


def cmd_find(args):
    obj = the_match(args)
    print("%d %d %d %d" % extents(obj))


def cmd_wait(args):
    if args.gone:
        if poll(args, lambda found: True if not found else None) is None:
            sys.exit("atspi: %s still shows after %g s" % (describe(args), args.timeout))
    else:
        the_match(args)


def cmd_states(args):
    print(" ".join(state_names(the_match(args))))


def cmd_value(args):
    obj = the_match(args)
    if "Value" not in obj.get_interfaces():
        sys.exit("atspi: %s has no value (role %s)" % (describe(args), role_name(obj)))
    print("%g" % Atspi.Value.get_current_value(obj))


def cmd_text(args):
    obj = the_match(args)
    if "Text" in obj.get_interfaces():
        print(Atspi.Text.get_text(obj, 0, Atspi.Text.get_character_count(obj)))
    else:
        print(obj.get_name())


def cmd_children(args):
    obj = the_match(args)
    for child in children(obj):
        if args.child_role and role_name(child) != args.child_role:
            continue
        if args.child_state and not state_ok(child, args.child_state):
            continue
        if args.geometry:
            print("%d %d %d %d %s" % (extents(child) + (child.get_name(),)))
        else:
            print(child.get_name())


def cmd_tree(args):
    def dump(obj, depth):
        try:
            name = obj.get_name()
            role = role_name(obj)
            states = state_names(obj)
        except GLib.Error as e:
            print("%s<gone: %s>" % ("  " * depth, e.message))
            return
        if not args.all and depth > 0 and "showing" not in states:
            return
        where = ""
        if role not in ("application", "desktop frame"):
            try:
                where = " @%d,%d %dx%d" % extents(obj)
            except GLib.Error:
                where = ""
        relations = []
        try:
            for rel in obj.get_relation_set() or []:
                kind = rel.get_relation_type().value_nick
                targets = [rel.get_target(i) for i in range(rel.get_n_targets())]
                relations.append("%s %s" % (kind, ", ".join(repr(t.get_name()) for t in targets if t)))
        except GLib.Error:
            pass
        line = "%s[%s] %r%s {%s}" % ("  " * depth, role, name, where, " ".join(states))
        if relations:
            line += " (" + "; ".join(relations) + ")"
        print(line)
        for child in children(obj):
            dump(child, depth + 1)

    for app in applications(args.app):
        dump(app, 0)


def cmd_focus(args):
    loop = GLib.MainLoop()
    outcome = {"found": False}

    def heard(event):
        try:
            if event.detail1 != 1:
                return
            source = event.source
            app = source.get_application()
            if args.app != "" and (app is None or app.get_name() != args.app):
                return
            name = source.get_name()
            print("%s\t%s" % (role_name(source), name), flush=True)
        except GLib.Error:
            return
        if name == args.name:
            outcome["found"] = True
            loop.quit()

    listener = Atspi.EventListener.new(heard)
    listener.register("object:state-changed:focused")
    print("listening", flush=True)
    GLib.timeout_add(int(args.timeout * 1000), loop.quit)
    loop.run()
    listener.deregister("object:state-changed:focused")
    if not outcome["found"]:
        sys.exit("atspi: nothing named %r gained the focus within %g s" % (args.name, args.timeout))


def cmd_apps(args):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        print(app.get_name())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)

    def selecting(name, func, label="NAME"):
        p = sub.add_parser(name)
        p.add_argument("name", metavar=label)
        p.add_argument("--role", default="")
        p.add_argument("--app", default="tocka")
        p.add_argument("--within", default="")
        p.add_argument("--nth", type=int, default=1)
        p.add_argument("--labelled", action="store_true")
        p.add_argument("--parent", action="store_true")
        p.add_argument("--in-view", action="store_true")
        p.add_argument("--state", action="append", default=[])
        p.add_argument("--timeout", type=float, default=20.0)
        p.set_defaults(func=func)
        return p

    selecting("find", cmd_find)
    selecting("wait", cmd_wait).add_argument("--gone", action="store_true")
    selecting("states", cmd_states)
    selecting("value", cmd_value)
    selecting("text", cmd_text)
    selecting("labelled", cmd_find, "LABEL").set_defaults(labelled=True)
    listing = selecting("children", cmd_children)
    listing.add_argument("--child-role", default="")
    listing.add_argument("--child-state", action="append", default=[])
    listing.add_argument("--geometry", action="store_true")
    focus = sub.add_parser("focus")
    focus.add_argument("name", metavar="NAME")
    focus.add_argument("--app", default="tocka")
    focus.add_argument("--timeout", type=float, default=20.0)
    focus.set_defaults(func=cmd_focus)
    sub.add_parser("apps").set_defaults(func=cmd_apps)
    tree = sub.add_parser("tree")
    tree.add_argument("--app", default="tocka")
    tree.add_argument("--all", action="store_true")
    tree.set_defaults(func=cmd_tree)

    args = parser.parse_args()
    # Deadlines stretch with a slower build of the app (lib.sh's E2E_TIME_SCALE); a look of a
    # second or less is a quick check, not a wait, and stays as asked.
    if getattr(args, "timeout", 0) > 1:
        args.timeout *= float(os.environ.get("E2E_TIME_SCALE", "1") or 1)
    if getattr(args, "nth", 1) < 1:
        parser.error("--nth counts from 1")
    Atspi.init()
    args.func(args)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
    except BrokenPipeError:
        sys.exit(0)
