#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Window snapping beside wmctrl (Debian `wmctrl`), in one private X session under openbox: from
# the XTest key press to the ConfigureNotify of the front window's frame at its target half, for
# tocka's stored hot keys (Ctrl+Alt+1 left half, Ctrl+Alt+2 right half) and for
# `wmctrl -r :ACTIVE: -e 0,X,Y,W,H` bound to Ctrl+Alt+3 and Ctrl+Alt+4 in openbox's rc.xml, the
# peer given the very frames tocka gives. The front window is an xlogo. The presses go tocka left,
# tocka right, wmctrl left, wmctrl right, over and over (bench/e2e/window_paint.c `snap`), each
# once the frame took no ConfigureNotify for 100 ms: PRESSES per source, alternating halves.
#
#   bench/e2e/window_snap.sh [BUILD_DIR]        (default: build)
#   PRESSES=200 bench/e2e/window_snap.sh build
#
# Targets: tocka's median at most half wmctrl's, its p95 at most wmctrl's median.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 900 "$@"
presses=${PRESSES:-200}
if ! [[ "$presses" =~ ^[0-9]+$ ]] || [ "$presses" -lt 2 ] || [ $((presses % 2)) != 0 ]; then
  fail "PRESSES must be an even number, at least 2"
fi
command -v wmctrl >/dev/null || fail "wmctrl is not installed (scripts/setup-deps bench)"
command -v xlogo >/dev/null || fail "xlogo is missing (scripts/setup-deps installs x11-apps)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out="$E2E_ROOT/snap-bench"
mkdir -p "$out"
tool="$E2E_ROOT/window_paint"
cc -O2 -o "$tool" "$here/window_paint.c" -lxcb -lxcb-damage -lxcb-xtest 2>"$E2E_LOG_DIR/window_paint-build.log" ||
  fail "could not build window_paint: $(cat "$E2E_LOG_DIR/window_paint-build.log")"

# Ctrl+Alt+1 and Ctrl+Alt+2 (Mac key codes 18 and 19; control 4096 + option 2048).
defaults_set tool.window-snapping '{"json": {"hotkeys": {
  "leftHalf": {"keyCode": 18, "modifiers": 6144, "display": "Ctrl+Alt+1"},
  "rightHalf": {"keyCode": 19, "modifiers": 6144, "display": "Ctrl+Alt+2"}},
  "dragToEdge": false, "layouts": [], "layoutHotkeys": {}}}'

xlogo -geometry 300x200+150+120 >>"$E2E_LOG_DIR/xlogo.log" 2>&1 &
_e2e_started_pids+=($!)
logo=""
find_logo() { logo=$(xdotool search --onlyvisible --class xlogo | head -1) && [ -n "$logo" ]; }
wait_for 20 find_logo || fail "the xlogo window did not show"
start_tocka
logo_active() {
  xdotool windowactivate --sync "$logo" >/dev/null 2>&1
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$logo" ]
}
wait_for 10 logo_active || fail "the xlogo did not become the active window"

# tocka's two frames: "X Y W H" of the frame, screen pixels.
frame_x_is() { read -r fx _ < <(window_frame "$logo") && [ "$fx" = "$1" ]; }
# The hot keys are taken a moment after start-up: pressed until the first one snaps.
snapped_left() { press_keys ctrl+alt+1 && wait_for 1 frame_x_is 0; }
wait_for 20 snapped_left || fail "Ctrl+Alt+1 did not put the xlogo on the left half ($(window_frame "$logo"))"
left=$(window_frame "$logo")
press_keys ctrl+alt+2
frame_moved() { [ "$(window_frame "$logo")" != "$left" ]; }
wait_for 10 frame_moved || fail "Ctrl+Alt+2 did not move the xlogo"
sleep 0.5
right=$(window_frame "$logo")
read -r lx ly lw lh <<<"$left"
read -r rx ry rw rh <<<"$right"
IFS=', ' read -r el er et eb < <(xprop -id "$logo" _NET_FRAME_EXTENTS | awk -F' = ' '{print $2}')

# The peer: openbox's own configuration with two key bindings added, read again by openbox.
# wmctrl's -e takes the frame's top-left (gravity north-west) and the client's size.
mkdir -p "$XDG_CONFIG_HOME/openbox"
bind() { # KEY X Y W H
  printf '  <keybind key="C-A-%s"><action name="Execute"><command>wmctrl -r :ACTIVE: -e 0,%d,%d,%d,%d</command></action></keybind>\n' \
    "$1" "$2" "$3" $(($4 - el - er)) $(($5 - et - eb))
}
{
  sed '/<\/keyboard>/,$d' /etc/xdg/openbox/rc.xml
  bind 3 "$lx" "$ly" "$lw" "$lh"
  bind 4 "$rx" "$ry" "$rw" "$rh"
  sed -n '/<\/keyboard>/,$p' /etc/xdg/openbox/rc.xml
} >"$XDG_CONFIG_HOME/openbox/rc.xml"
openbox --reconfigure || fail "openbox did not take the new configuration"
frame_is() { [ "$(window_frame "$logo")" = "$1" ]; }
wmctrl_bound() { press_keys ctrl+alt+3 && wait_for 1 frame_is "$left"; }
wait_for 20 wmctrl_bound || fail "wmctrl's left half gave $(window_frame "$logo"), not tocka's $left"
press_keys ctrl+alt+4
wait_for 10 frame_is "$right" || fail "wmctrl's right half gave $(window_frame "$logo"), not tocka's $right"
press_keys ctrl+alt+1
wait_for 10 frame_is "$left" || fail "tocka's left half did not come back"
pass "wmctrl, bound in openbox, gives tocka's frames: left $left, right $right"

# ---------------------------------------------------------------- the presses
echo "window_snap: load average $load_before; $presses presses each, tocka and wmctrl in turn" >&2
"$tool" snap "$logo" $((presses / 2)) "0x32:$rx:$rw" "0x33:$lx:$lw" "0x34:$rx:$rw" "0x31:$lx:$lw" \
  >"$out/presses" 2>>"$E2E_LOG_DIR/window_paint.log" || fail "window_paint failed: $(tail -n 3 "$E2E_LOG_DIR/window_paint.log")"
stop_tocka

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out/presses" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
sources = {"tocka (Ctrl+Alt+1/2)": ("0x31", "0x32"), "wmctrl in openbox (Ctrl+Alt+3/4)": ("0x33", "0x34")}
def p95(vs):
    vs = sorted(vs)
    return vs[min(len(vs) - 1, int(round(0.95 * (len(vs) - 1))))]
print("load average before the run: %s; after: %s" % (sys.argv[2], sys.argv[3]))
print("%-34s %7s %7s %9s %8s %8s %8s" % ("key press to frame at target", "presses", "misses", "median ms", "p95 ms", "min ms", "max ms"))
stats = {}
for name, keys in sources.items():
    all_ = [float(r[1]) for r in rows if r[0] in keys]
    vs = [v for v in all_ if v >= 0]
    if not vs:
        print("%-34s %7d %7d" % (name, len(all_), len(all_)))
        continue
    stats[name] = (statistics.median(vs), p95(vs))
    print("%-34s %7d %7d %9.2f %8.2f %8.2f %8.2f" % (name, len(all_), len(all_) - len(vs), stats[name][0],
                                                  stats[name][1], min(vs), max(vs)))
if len(stats) == 2:
    (tm, tp), (wm, _) = stats.values()
    print("tocka's median %.2f x wmctrl's (target at most 0.5): %s" % (tm / wm, "met" if tm <= 0.5 * wm else "NOT met"))
    print("tocka's p95 %.2f ms against wmctrl's median %.2f ms: %s" % (tp, wm, "met" if tp <= wm else "NOT met"))
PY
