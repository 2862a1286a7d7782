#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# The settings window beside qt6ct (Qt's own settings tool, a Qt Widgets window of tabs), in a
# private X session, measured on the X server (bench/e2e/window_paint.c, X Damage):
#   - launch to window drawn: from starting a process to its window being mapped and drawn:
#     a second `tocka` while one runs (it hands over to the running one, which opens "tocka
#     Settings"), and `qt6ct` (its window "Qt6 Configuration Tool"); the window is closed
#     between runs;
#   - pane switch: a click on a sidebar row (tocka) or a tab (qt6ct), from the press until the
#     window's damage settles (no damage for QUIET_MS);
#   - memory: tocka's VmRSS after each of CYCLES cycles of opening the settings, visiting every
#     sidebar row (folded sections opened first) and closing the window; the last against
#     the first.
# tocka runs with clicks off ("enabled": false: no ripple or sound for the benchmark's own
# clicks). The places of the rows and tabs are read over AT-SPI in a first run of each with
# accessibility on; the measured runs come after, with it off (in-process accessibility costs
# time and memory of its own), alternating between tocka and qt6ct.
#
#   bench/e2e/settings_window.sh [BUILD_DIR]         (default: build)
#   RUNS=20 CYCLES=20 QUIET_MS=150 bench/e2e/settings_window.sh build
#
# Prints the medians per measure and application, and the memory growth.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
runs=${RUNS:-20}
cycles=${CYCLES:-20}
quiet=${QUIET_MS:-150}
title="tocka Settings"
peer_title="Qt6 Configuration Tool"
out="$E2E_ROOT/settings-bench"
mkdir -p "$out"

tool="$E2E_ROOT/window_paint"
cc -O2 -o "$tool" "$here/window_paint.c" -lxcb -lxcb-damage -lxcb-xtest 2>"$E2E_LOG_DIR/window_paint-build.log" ||
  fail "could not build window_paint: $(cat "$E2E_LOG_DIR/window_paint-build.log")"
peer=$(command -v qt6ct) || { echo "settings_window: qt6ct is not installed; measuring tocka alone" >&2; peer=""; }

# "X Y" of a window's top-left corner on the screen.
window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'
}
peer_window() { xdotool search --onlyvisible --name "^$peer_title\$" 2>/dev/null | head -n 1; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# "X Y" on the screen of the INDEXth (from 1) centre of FILE within WINDOW.
centre_at() {
  local ox oy
  read -r ox oy < <(window_origin "$1")
  awk -v i="$3" -v ox="$ox" -v oy="$oy" 'NR == i { print $1 + ox, $2 + oy }' "$2"
}

# The sidebar's rows as "X Y W H NAME" lines; OPTIONS go to ui_children (--child-state ...).
# The sidebar: what holds the window's first row in view (it comes before the pane).
sidebar_rows() {
  ui_children "" --role "$row_role" --within "$title" --parent --child-role "$row_role" --geometry "$@"
}

# Visits every row of the sidebar, without accessibility, at the places found with it: a click
# on the first row (the sidebar takes the focus), a double click on each folded section (it
# opens), then from the keyboard, as the rows do not all fit in view: Home, Down to the last
# row, each step once the window has drawn the one before, and Home again, so that the next
# window opens as this one did (first row chosen, sections folded).
visit_every_row() {
  local win=$1 ox oy dx dy name
  read -r ox oy < <(window_origin "$win")
  read -r dx dy name <"$out/rows"
  click_at $((ox + dx)) $((oy + dy))
  while read -r dx dy name; do
    pointer_to $((ox + dx)) $((oy + dy)) && xdotool click --repeat 2 --delay 80 1
  done <"$out/sections"
  press_keys Home
  # shellcheck disable=SC2046 # one keysym a word
  "$tool" keys "$win" 60 $(for ((k = 1; k < all_rows; k++)); do echo 0xff54; done) >>"$out/visits" # Down
  press_keys Home
}

# "DX DY NAME" lines: the centres of the rows (sidebar_rows OPTIONS) relative to the window.
relative_rows() {
  local ox oy
  read -r ox oy < <(window_origin "$(settings_window)")
  sidebar_rows "$@" | awk -v ox="$ox" -v oy="$oy" '{ x = $1; y = $2; w = $3; h = $4; $1 = $2 = $3 = $4 = ""
    sub(/^ +/, ""); printf "%d %d %s\n", x + w / 2 - ox, y + h / 2 - oy, $0 }'
}

# ---------------------------------------------------------------- places, over AT-SPI
# A first run of tocka (and of qt6ct) with accessibility on finds the rows and tabs; the
# measured runs come after, with it off.
prefs_set '{"enabled": false}'
a11y_enable
start_tocka
open_settings
ui_wait "$title" || fail "the settings window does not show over AT-SPI"
row_role=""
for role in "list item" "table cell" "tree item"; do
  if ui_find General --role "$role" --within "$title" --timeout 2 >/dev/null 2>&1; then row_role=$role; break; fi
done
[ -n "$row_role" ] || fail "no sidebar row \"General\" over AT-SPI"
# A fresh window: the rows in view (for the pane switch) and the folded sections.
relative_rows --child-state selectable --child-state showing >"$out/rows"
[ "$(wc -l <"$out/rows")" -ge 2 ] || fail "fewer than two sidebar rows to switch between"
[ "$(head -n 1 "$out/rows" | cut -d' ' -f3-)" = General ] || fail "the first sidebar row is not General"
relative_rows --child-state expandable --child-state '!expanded' --child-state showing >"$out/sections"
# Opening the sections (double clicks) as visit_every_row does, and counting all rows then.
win=$(settings_window)
read -r ox oy < <(window_origin "$win")
while read -r dx dy name; do
  pointer_to $((ox + dx)) $((oy + dy)) && xdotool click --repeat 2 --delay 80 1
  ui_wait "$name" --role "$row_role" --within "$title" --state expanded --timeout 10 ||
    fail "a double click did not open the sidebar's section \"$name\""
done <"$out/sections"
all_rows=$(sidebar_rows | wc -l)
# One visit as the measured cycles do it; the window opened next must look like this one did.
visit_every_row "$win"
close_settings
open_settings
ui_wait General --role "$row_role" --within "$title" --state selected ||
  fail "after a visit of every row the next window does not open on General"
[ "$(relative_rows --child-state expandable --child-state '!expanded' --child-state showing)" = "$(cat "$out/sections")" ] ||
  fail "after a visit of every row the next window does not open with the sections folded as before"
close_settings
stop_tocka
if [ -n "$peer" ]; then
  "$peer" >>"$E2E_LOG_DIR/qt6ct.log" 2>&1 &
  peer_pid=$!
  _e2e_started_pids+=("$peer_pid")
  wait_for 20 peer_window || fail "qt6ct's window did not show"
  read -r ox oy < <(window_origin "$(peer_window)")
  ui_children Appearance --role "page tab" --app qt6ct --parent --child-role "page tab" --geometry |
    awk -v ox="$ox" -v oy="$oy" '{ printf "%d %d %s\n", $1 + $3 / 2 - ox, $2 + $4 / 2 - oy, $5 }' >"$out/tabs"
  [ "$(wc -l <"$out/tabs")" -ge 2 ] || fail "fewer than two qt6ct tabs"
  "$tool" close "$(peer_window)"
  wait_for 10 gone "$peer_pid" || fail "qt6ct did not end when its window closed"
fi
a11y_disable
echo "settings_window: $(wc -l <"$out/rows") sidebar rows in view to switch between, $all_rows rows" \
  "to visit, $( [ -n "$peer" ] && wc -l <"$out/tabs" || echo no) qt6ct tabs" >&2

# ---------------------------------------------------------------- launch to window drawn
start_tocka
: >"$out/launch-tocka"
: >"$out/launch-qt6ct"
for ((i = 1; i <= runs; i++)); do
  "$tool" launch "$title" 20 -- "$TOCKA_BIN" >>"$out/launch-tocka" 2>>"$E2E_LOG_DIR/window_paint.log" ||
    fail "run $i: the settings window was not drawn"
  "$tool" close "$(settings_window)"
  wait_for 10 _e2e_settings_closed || fail "run $i: the settings window did not close"
  if [ -n "$peer" ]; then
    "$tool" launch "$peer_title" 20 -- "$peer" >>"$out/launch-qt6ct" 2>>"$E2E_LOG_DIR/window_paint.log" ||
      fail "run $i: qt6ct's window was not drawn"
    pid=$(tail -n 1 "$out/launch-qt6ct" | awk '{print $3}')
    _e2e_started_pids+=("$pid")
    "$tool" close "$(peer_window)"
    wait_for 10 gone "$pid" || fail "run $i: qt6ct did not end when its window closed"
  fi
  sleep 0.3 # the closed windows' last work (deferred deletes, the compositor's repaint) is not the next run's cost
done

# ---------------------------------------------------------------- pane switch
open_settings
win=$(settings_window)
rows=$(wc -l <"$out/rows")
if [ -n "$peer" ]; then
  "$peer" >>"$E2E_LOG_DIR/qt6ct.log" 2>&1 &
  peer_pid=$!
  _e2e_started_pids+=("$peer_pid")
  wait_for 20 peer_window || fail "qt6ct's window did not show"
  peer_win=$(peer_window)
  tabs=$(wc -l <"$out/tabs")
fi
: >"$out/switch-tocka"
: >"$out/switch-qt6ct"
for ((i = 1; i <= runs; i++)); do
  # Every click goes to another row (tab) than the one shown; the first row is shown first.
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  # shellcheck disable=SC2046 # "X Y"
  "$tool" click "$win" "$quiet" $(centre_at "$win" "$out/rows" $((i % (rows - 1) + 2))) >>"$out/switch-tocka"
  if [ -n "$peer" ]; then
    xdotool windowactivate --sync "$peer_win" >/dev/null 2>&1
    # shellcheck disable=SC2046
    "$tool" click "$peer_win" "$quiet" $(centre_at "$peer_win" "$out/tabs" $((i % tabs + 1))) >>"$out/switch-qt6ct"
  fi
done
if [ -n "$peer" ]; then
  "$tool" close "$peer_win"
  wait_for 10 gone "$peer_pid" || fail "qt6ct did not end when its window closed"
fi
"$tool" close "$win"
wait_for 10 _e2e_settings_closed || fail "the settings window did not close"

# ---------------------------------------------------------------- memory over open / visit / close
: >"$out/rss"
: >"$out/visits"
for ((i = 1; i <= cycles; i++)); do
  open_settings
  win=$(settings_window)
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  visit_every_row "$win"
  "$tool" close "$win"
  wait_for 10 _e2e_settings_closed || fail "cycle $i: the settings window did not close"
  sleep 0.5 # deferred deletes of the closed window
  echo "$i $(rss_kb)" >>"$out/rss"
done
undrawn=$(grep -c '^-1' "$out/visits")
[ "$undrawn" = 0 ] || echo "settings_window: $undrawn of $(wc -l <"$out/visits") steps through the rows drew nothing" >&2
stop_tocka

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out" "$runs" "$quiet" <<'PY'
import os, statistics, sys
out, runs, quiet = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def column(name, index):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return []
    values = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) > index and float(parts[index]) >= 0:
                values.append(float(parts[index]))
    return values

def cell(values):
    if not values:
        return "-"
    return "%.1f (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))

rows = [
    ("launch to window mapped", column("launch-tocka", 0), column("launch-qt6ct", 0)),
    ("launch to window drawn", column("launch-tocka", 1), column("launch-qt6ct", 1)),
    ("pane switch: first damage", column("switch-tocka", 0), column("switch-qt6ct", 0)),
    ("pane switch: settled", column("switch-tocka", 1), column("switch-qt6ct", 1)),
]
print("%-28s %-24s %-24s" % ("ms, median (min-max)", "tocka", "qt6ct"))
for name, a, b in rows:
    print("%-28s %-24s %-24s" % (name, cell(a), cell(b)))
print("(%d runs each, interleaved; settled = no damage for %s ms after)" % (runs, quiet))

rss = []
with open(os.path.join(out, "rss")) as f:
    for line in f:
        rss.append(int(line.split()[1]))
if rss:
    growth = (rss[-1] - rss[0]) / 1024
    print("tocka VmRSS after cycle 1: %.1f MiB, after cycle %d: %.1f MiB, growth %+.2f MiB (%s)"
          % (rss[0] / 1024, len(rss), rss[-1] / 1024, growth, "within 2 MiB" if abs(growth) <= 2 else "OVER 2 MiB"))
    print("  per cycle MiB: " + " ".join("%.1f" % (v / 1024) for v in rss))
PY
