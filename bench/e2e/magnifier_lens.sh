#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# The magnifier lens beside xzoom (Debian `xzoom`), in one private X session with xcompmgr:
#   1. cost: a pattern of stripes moving 60 times a second (bench/e2e/lens_probe.c `pattern`)
#      under the pointer, which XTest moves 60 times a second around a 200-pixel circle
#      (tests/e2e/tools/xsend.py `moves`) for SECONDS_EACH (20); tocka's lens at radius 140 and
#      zoom 2 (a 140 x 140 square read, shown 280 x 280) turned on by its stored hot key, and
#      `xzoom -mag 2 -source 140x140` over the middle of the pattern with its delay stepped to
#      10 ms with its d key. CPU (utime + stime, % of one core) of the magnifier, of Xvfb and of
#      xcompmgr while each runs; frames a second are the window's X Damage (bench/e2e/
#      window_paint.c `frames`). ROUNDS (3) rounds, taking turns, the first of each round
#      alternating; medians and the spread (min-max) over the rounds.
#   2. latency: a red 10 x 10 square on white; the pointer moved through XTest alternately
#      8 pixels left and right of it, MOVES (40) times, 250 ms apart; the time from the server
#      confirming a move to the screen (after the compositor) showing the square at its new
#      place in the lens (lens_probe `latency`).
#
#   bench/e2e/magnifier_lens.sh [BUILD_DIR]        (default: build)
#   ROUNDS=3 SECONDS_EACH=20 MOVES=40 bench/e2e/magnifier_lens.sh build
#
# Targets: tocka's lens (tocka + Xvfb + xcompmgr) at most 1.0 x xzoom's (xzoom + Xvfb +
# xcompmgr), with at least 55 new lens frames a second; the square shown within 100 ms of a move.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1800 "$@"
seconds=${SECONDS_EACH:-20} rounds=${ROUNDS:-3} moves=${MOVES:-40}
for v in "$seconds" "$rounds" "$moves"; do [[ "$v" =~ ^[1-9][0-9]*$ ]] || fail "SECONDS_EACH, ROUNDS and MOVES are whole numbers"; done
command -v xzoom >/dev/null || fail "xzoom is not installed (scripts/setup-deps bench)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out="$E2E_ROOT/lens-bench"
mkdir -p "$out"
paint="$E2E_ROOT/window_paint" probe="$E2E_ROOT/lens_probe"
if ! cc -O2 -o "$paint" "$here/window_paint.c" -lxcb -lxcb-damage -lxcb-xtest 2>"$E2E_LOG_DIR/cc.log" ||
  ! cc -O2 -o "$probe" "$here/lens_probe.c" -lxcb -lxcb-xtest 2>>"$E2E_LOG_DIR/cc.log"; then
  fail "could not build the probes: $(cat "$E2E_LOG_DIR/cc.log")"
fi
progress() { echo "magnifier_lens: $*" >&2; }

# This session's own server and compositor (other sessions may run on the machine).
session_pid() { # NAME
  local p
  for p in $(pgrep -x "$1"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "E2E_ROOT=$E2E_ROOT" && { echo "$p"; return 0; }
  done
  return 1
}
xvfb=$(session_pid Xvfb) || fail "no Xvfb of this session"
xcomp=$(session_pid xcompmgr) || fail "no xcompmgr of this session"

cx=640 cy=400
defaults_set tool.cursor-spotlight '{"json": {"hotKey": {"keyCode": 40, "modifiers": 6144, "display": "Ctrl+Alt+K"},
  "mode": "magnifier", "radius": 140, "dim": 0.55, "zoom": 2, "autoWhileRecording": false}}'
start_tocka
pointer_to "$cx" "$cy"
lens_window() { xdotool search --onlyvisible --name '^tocka magnifier$' 2>/dev/null | head -1; }
lens_shown() { [ -n "$(lens_window)" ]; }
lens_gone() { ! lens_shown; }
lens_on() { xdotool key ctrl+alt+k; wait_for 15 lens_shown || fail "Ctrl+Alt+K showed no lens"; }
lens_off() { xdotool key ctrl+alt+k; wait_for 15 lens_gone || fail "Ctrl+Alt+K again left the lens on screen"; }

# ------------------------------------------------------------------ latency
plain_windows 440,200,400,400,FFFFFF 635,395,10,10,FF0000
pointer_to $((cx + 8)) "$cy"
lens_on
sleep 1
progress "load average $load_before; latency, $moves moves"
"$probe" latency "$(lens_window)" "$cx" "$cy" 2 "$moves" >"$out/latency" || fail "the latency probe failed"
progress "latencies (ms): $(tr "\n" " " <"$out/latency")"
lens_off

# ------------------------------------------------------------------ cost
total=$(((rounds * 2) * (seconds + 15) + 60))
"$probe" pattern 360 120 560 560 "$total" >"$out/pattern" 2>>"$E2E_LOG_DIR/pattern.log" &
_e2e_started_pids+=($!)
pattern_ready() { grep -q ready "$out/pattern"; }
wait_for 10 pattern_ready || fail "the pattern window did not show"

# PID WINDOW NAME: "NAME|CPU XVFB XCOMP FRAMES FPS" over SECONDS_EACH while the pointer goes round.
phase() {
  local row frames
  xsend moves "$cx" "$cy" 200 $((seconds * 60)) &
  local mover=$!
  "$paint" frames "$2" "$seconds" >"$out/frames" 2>>"$E2E_LOG_DIR/window_paint.log" &
  local counter=$!
  row=$(measure_procs "$seconds" "$1" "$xvfb" "$xcomp") || fail "$3 ended during the measurement"
  wait "$counter"
  wait "$mover" || fail "the pointer mover failed"
  read -r a b d _ <<<"$row"
  frames=$(cat "$out/frames")
  echo "$3|$a $b $d $frames"
}
xzoom_window() { xdotool search --onlyvisible --name '^xzoom' 2>/dev/null | head -1; }
xzoom_shown() { [ -n "$(xzoom_window)" ]; }
run_tocka() {
  pointer_to "$cx" "$cy"
  lens_on
  sleep 2
  progress "tocka's lens, pointer moving ${seconds} s"
  rows+=("$(phase "$TOCKA_PID" "$(lens_window)" tocka)")
  lens_off
}
run_xzoom() {
  pointer_to "$cx" "$cy"
  xzoom -mag 2 -source 140x140+$((cx - 70))+$((cy - 70)) >>"$E2E_LOG_DIR/xzoom.log" 2>&1 &
  local pid=$!
  _e2e_started_pids+=("$pid")
  wait_for 10 xzoom_shown || fail "xzoom showed no window: $(cat "$E2E_LOG_DIR/xzoom.log")"
  local w
  w=$(xzoom_window)
  xdotool windowmove "$w" 0 0
  # Its delay 200 ms -> 100 -> 50 -> 10.
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
  xdotool key --window "$w" d d d
  progress "xzoom: $(xdotool getwindowname "$w")"
  sleep 2
  progress "xzoom (10 ms), pointer moving ${seconds} s"
  rows+=("$(phase "$pid" "$w" xzoom)")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
rows=()
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then run_tocka; run_xzoom; else run_xzoom; run_tocka; fi
done
stop_tocka

# ------------------------------------------------------------------ table
echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "cost: $rounds rounds of ${seconds} s each; CPU as % of one core"
printf '%-8s %10s %10s %10s %10s %10s\n' round magnifier Xvfb xcompmgr total "frames/s"
for r in "${rows[@]}"; do
  IFS='|' read -r name vals <<<"$r"
  read -r a b d _ fps <<<"$vals"
  printf '%-8s %10.2f %10.2f %10.2f %10.2f %10s\n' "$name" "$a" "$b" "$d" "$(awk -v a="$a" -v b="$b" -v d="$d" 'BEGIN { print a + b + d }')" "$fps"
done
"$E2E_PYTHON" - "$out/latency" "${rows[@]}" <<'PY'
import statistics, sys
lat = [float(x) for x in open(sys.argv[1]).read().split()]
v = {"tocka": [], "xzoom": []}
for r in sys.argv[2:]:
    name, vals = r.split("|")
    x = [float(y) for y in vals.split()]
    v[name].append((x[0], x[1], x[2], x[0] + x[1] + x[2], x[4]))
def med(name, i):
    xs = [row[i] for row in v[name]]
    return statistics.median(xs), min(xs), max(xs)
verdict = lambda ok: "met" if ok else "NOT met"
for name in ("tocka", "xzoom"):
    print("%s: magnifier %.2f %% (%.2f-%.2f), with Xvfb and xcompmgr %.2f %% (%.2f-%.2f), %.1f frames/s (%.1f-%.1f)"
          % ((name,) + med(name, 0) + med(name, 3) + med(name, 4)))
t, x = med("tocka", 3)[0], med("xzoom", 3)[0]
print("cost: tocka %.2f %% against xzoom %.2f %% (%.2f x, target at most 1.0): %s" % (t, x, t / x if x else float("inf"), verdict(t <= x)))
fps = med("tocka", 4)[0]
print("lens frames: %.1f a second (target at least 55): %s" % (fps, verdict(fps >= 55)))
seen = sorted(x for x in lat if x >= 0)
missed = len(lat) - len(seen)
if seen:
    q = lambda p: seen[min(len(seen) - 1, int(p * len(seen)))]
    print("latency over %d moves: median %.1f ms, 90th %.1f ms, max %.1f ms, %d not shown within 2 s; within 100 ms: %d of %d: %s"
          % (len(lat), statistics.median(seen), q(0.9), seen[-1], missed, sum(1 for x in seen if x <= 100), len(lat),
             verdict(missed == 0 and seen[-1] <= 100)))
else:
    print("latency: the lens never showed the square's new place (NOT met)")
PY
