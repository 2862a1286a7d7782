#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# The colour picker beside gpick (Debian `gpick`, run as `gpick --pick --single --output`), on a
# window of known colours (ImageMagick's display) in a private X session:
#   - click to colour text: from the XTest press on a known pixel, released 2 ms later
#     (tests/e2e/tools/xsend.py stamps it), to the colour as text: tocka's clipboard owner
#     changing (bench/e2e/clip_stamp.c, XFixes), gpick's line on its standard output; the loupe
#     is up before the click (tocka by its hot key Ctrl+Alt+C, gpick as started). RUNS picks each, alternating; both must give the
#     same hex;
#   - CPU while the loupe follows the pointer: the picker's CPU time (utime + stime) while the
#     pointer is moved 60 times a second for MOVE_SECONDS around a small circle.
#
#   bench/e2e/color_picker.sh [BUILD_DIR]       (default: build)
#   RUNS=20 MOVE_SECONDS=10 bench/e2e/color_picker.sh build
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
runs=${RUNS:-20}
move_seconds=${MOVE_SECONDS:-10}
out="$E2E_ROOT/picker-bench"
mkdir -p "$out"
command -v gpick >/dev/null || fail "gpick is not installed (apt-get install gpick)"
stamp="$E2E_ROOT/clip_stamp"
cc -O2 -o "$stamp" "$here/clip_stamp.c" -lxcb -lxcb-xfixes 2>"$E2E_LOG_DIR/clip_stamp-build.log" ||
  fail "could not build clip_stamp: $(cat "$E2E_LOG_DIR/clip_stamp-build.log")"

defaults_set tool.color-picker '{"json": {"hotKey": {"keyCode": 8, "modifiers": 6144, "display": "Ctrl+Alt+C"}, "format": "hex", "history": [], "palettes": []}}'

image="$E2E_ROOT/known-colour.png"
convert -size 300x200 xc:'#3366CC' "$image" || fail "could not draw the test image"
display -title picker-bench-target -geometry +300+250 "$image" &
_e2e_started_pids+=("$!")
target=""
find_target() { target=$(xdotool search --onlyvisible --name '^picker-bench-target$' | head -1) && [ -n "$target" ]; }
wait_for 20 find_target || fail "the image window did not show"
read -r cx cy < <(window_center "$target")

loupe_shown() { xdotool search --onlyvisible --name '^Colour loupe$' >/dev/null 2>&1; }
loupe_gone() { ! loupe_shown; }
gpick_window() { xdotool search --onlyvisible --class '^gpick$' 2>/dev/null | head -n 1; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# gpick started through a reader that stamps its first output line: "SECONDS LINE".
gpick_reader='import subprocess, sys, time
p = subprocess.Popen(["gpick", "--pick", "--single", "--output"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
print("pid %d" % p.pid, flush=True)
line = p.stdout.readline()
print("%.6f %s" % (time.monotonic(), line.decode(errors="replace").strip()), flush=True)
p.wait()'
# Starts gpick's picker through the reader (its output in $out/gpick, gpick's pid in $gpid) and
# waits for the picker window.
gpick_start() {
  : >"$out/gpick"
  "$E2E_PYTHON" -c "$gpick_reader" >"$out/gpick" 2>>"$E2E_LOG_DIR/gpick.log" &
  reader=$!
  _e2e_started_pids+=("$reader")
  wait_for 10 grep -q '^pid ' "$out/gpick" || fail "gpick did not start"
  gpid=$(awk '/^pid / {print $2}' "$out/gpick")
  wait_for 20 gpick_window >/dev/null || fail "gpick showed no picker"
}

start_tocka
sleep 2

# ---------------------------------------------------------------- click to colour text
: >"$out/pick-tocka"
: >"$out/pick-gpick"
for ((i = 1; i <= runs; i++)); do
  pointer_to "$cx" "$cy"
  xdotool key ctrl+alt+c
  wait_for 10 loupe_shown || fail "run $i: Ctrl+Alt+C showed no loupe"
  "$stamp" 15 >"$out/stamp" 2>>"$E2E_LOG_DIR/clip_stamp.log" &
  watcher=$!
  wait_for 10 grep -qx ready "$out/stamp" || fail "clip_stamp did not start"
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks "$cx" "$cy" 1 --hold 0.002 --log "$out/press.log.tocka" 2>/dev/null
  wait "$watcher" || fail "run $i: tocka's pick changed no clipboard"
  awk -v p="$(tail -n 1 "$out/press.log.tocka" | awk '{print $3}')" -v l="$(tail -n 1 "$out/stamp")" \
    'BEGIN { split(l, f, " "); printf "%.2f %s\n", (f[1] - p) * 1000, f[2] }' >>"$out/pick-tocka"
  wait_for 10 loupe_gone || fail "run $i: the loupe stayed after the pick"

  gpick_start
  sleep 0.3 # gpick's loupe follows the pointer from its first motion
  xdotool mousemove_relative 1 0 mousemove_relative -- -1 0
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks "$cx" "$cy" 1 --hold 0.002 --log "$out/press.log.gpick" 2>/dev/null
  wait "$reader" || fail "run $i: gpick printed no colour"
  wait_for 10 gone "$gpid" || fail "run $i: gpick did not end"
  awk -v p="$(tail -n 1 "$out/press.log.gpick" | awk '{print $3}')" -v l="$(tail -n 1 "$out/gpick")" \
    'BEGIN { split(l, f, " "); printf "%.2f %s\n", (f[1] - p) * 1000, f[2] }' >>"$out/pick-gpick"
done

# ---------------------------------------------------------------- CPU while the loupe follows the pointer
moves=$((move_seconds * 60))
pointer_to "$cx" "$cy"
xdotool key ctrl+alt+c
wait_for 10 loupe_shown || fail "Ctrl+Alt+C showed no loupe"
sleep 1
"$E2E_PYTHON" "$E2E_TOOLS/xsend.py" moves "$cx" "$cy" 40 "$moves" &
mover=$!
tocka_cpu=$(measure_procs "$move_seconds" "$TOCKA_PID" | awk '{print $1}')
wait "$mover"
xdotool key Escape
wait_for 10 loupe_gone || fail "Escape left the loupe up"

gpick_start
sleep 1
"$E2E_PYTHON" "$E2E_TOOLS/xsend.py" moves "$cx" "$cy" 40 "$moves" &
mover=$!
gpick_cpu=$(measure_procs "$move_seconds" "$gpid" | awk '{print $1}')
wait "$mover"
xdotool key Escape
wait_for 10 gone "$gpid" || kill "$gpid"
stop_tocka

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out" "$runs" "$move_seconds" "$tocka_cpu" "$gpick_cpu" <<'PY'
import os, statistics, sys
out, runs, seconds, tcpu, gcpu = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
def rows(name):
    with open(os.path.join(out, name)) as f:
        return [line.split() for line in f if line.strip()]
def cell(rs):
    vs = [float(r[0]) for r in rs]
    return "%.1f (%.1f-%.1f)" % (statistics.median(vs), min(vs), max(vs))
t, g = rows("pick-tocka"), rows("pick-gpick")
print("%-44s %-24s %-24s" % ("", "tocka", "gpick"))
print("%-44s %-24s %-24s" % ("click to colour text, ms", cell(t), cell(g)))
print("%-44s %-24s %-24s" % ("colours given", " ".join(sorted({r[1] for r in t if len(r) > 1})),
                             " ".join(sorted({r[1] for r in g if len(r) > 1}))))
print("%-44s %-24s %-24s" % ("CPU %% of a core, pointer at 60 Hz for %s s" % seconds, "%.2f" % tcpu, "%.2f" % gcpu))
print("(ms: median (min-max) of %d picks each, alternating)" % runs)
PY
