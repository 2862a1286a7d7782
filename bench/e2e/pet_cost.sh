#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What the desktop companion costs, beside oneko (Debian `oneko`, a cat that chases the pointer),
# in one private X session, tocka first, then oneko, with one pointer script for all
# (tests/e2e/tools/xsend.py `moves`: 60 moves a second around a 200-pixel circle about the
# screen's centre):
#   1. at rest: CPU (utime + stime) and resident memory over SECONDS_EACH (60), from 20 s after
#      the start, and the main thread's wake-ups (its voluntary context switches), for tocka
#      without the companion, tocka with it (eyes following), and oneko as it starts by default;
#   2. the pointer moving for SECONDS_EACH: tocka with the companion (and without, for its
#      share), `oneko -time 16667` (animating 60 times a second, the display's rate) and oneko
#      by default (every 125 ms); frames per second are the windows' X Damage (bench/e2e/
#      window_paint.c `frames`: damage going from none to some); for tocka with the companion,
#      each thread's CPU and wake-ups too.
# CPU is counted twice: utime + stime (clock ticks, 10 ms steps: 0.017 % in 60 s) and the
# scheduler's exact run time of the process's threads (/proc/.../schedstat), "sched %".
# The companion's memory is tocka's VmRSS at rest with it less without it.
#
#   bench/e2e/pet_cost.sh [BUILD_DIR]           (default: build)
#   SECONDS_EACH=60 bench/e2e/pet_cost.sh build
#
# Targets: at rest tocka with the companion at most 0.25 x oneko's CPU, with no more main-thread
# wake-ups than without it; pointer moving, tocka at most 1.0 x `oneko -time 16667`; the
# companion's memory at most 4 MiB.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1800 "$@"
seconds=${SECONDS_EACH:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 3 ]; then
  fail "SECONDS_EACH must be a whole number of seconds, at least 3"
fi
oneko=$(command -v oneko || echo /usr/games/oneko)
[ -x "$oneko" ] || fail "oneko is not installed (scripts/setup-deps bench)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out="$E2E_ROOT/pet-bench"
mkdir -p "$out"
tool="$E2E_ROOT/window_paint"
cc -O2 -o "$tool" "$here/window_paint.c" -lxcb -lxcb-damage -lxcb-xtest 2>"$E2E_LOG_DIR/window_paint-build.log" ||
  fail "could not build window_paint: $(cat "$E2E_LOG_DIR/window_paint-build.log")"
progress() { echo "pet_cost: $*" >&2; }
read -r W H < <(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
cx=$((W / 2)) cy=$((H / 2))

# The main thread's voluntary context switches so far: each is a wait it was woken from.
wakeups() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$1/task/$1/status"; }
# Measures PID over SECONDS_EACH: "CPU% RSS0 RSS1 PEAK WAKEUPS_PER_S SCHED%" (plus FRAMES FPS of
# WINDOW when one is given).
phase() { # PID [WINDOW]
  local w0 w1 n0 n1 row frames="" counter=""
  if [ -n "${2:-}" ]; then
    "$tool" frames "$2" "$seconds" >"$out/frames" 2>>"$E2E_LOG_DIR/window_paint.log" &
    counter=$!
  fi
  w0=$(wakeups "$1") n0=$(sched_run_ns "$1")
  row=$(measure_procs "$seconds" "$1") || fail "the program ended during the measurement"
  w1=$(wakeups "$1") n1=$(sched_run_ns "$1")
  [ -n "$counter" ] && wait "$counter" && frames=$(cat "$out/frames")
  echo "$row $(awk -v a="$w0" -v b="$w1" -v n0="$n0" -v n1="$n1" -v s="$seconds" 'BEGIN { printf "%.2f %.3f", (b - a) / s, (n1 - n0) / 1e9 / s * 100 }') $frames"
}
moving() { # PID [WINDOW]: phase() while the pointer goes round
  xsend moves "$cx" "$cy" 200 $((seconds * 60)) &
  local mover=$!
  phase "$@"
  wait "$mover" || fail "the pointer mover failed"
}
pet_window() { xdotool search --name '^tocka companion$' 2>/dev/null | head -1; }
pet_shown() { [ -n "$(pet_window)" ]; }

pointer_to "$cx" "$cy"
rows=()
# ---------------------------------------------------------------- tocka without the companion
prefs_set '{"petEnabled": false}'
t0=$EPOCHREALTIME
start_tocka
sleep_after "$t0" 20
progress "load average $load_before; tocka without the companion at rest for ${seconds} s"
rows+=("tocka without the companion, at rest|$(phase "$TOCKA_PID")")
progress "tocka without the companion, pointer moving"
rows+=("tocka without the companion, pointer moving|$(moving "$TOCKA_PID")")
stop_tocka

# ---------------------------------------------------------------- tocka with the companion
prefs_set '{"petEnabled": true, "petEyesFollowCursor": true}'
t0=$EPOCHREALTIME
start_tocka
wait_for 20 pet_shown || fail "no companion window appeared"
pet=$(pet_window)
sleep_after "$t0" 20
progress "tocka with the companion at rest"
rows+=("tocka with the companion, at rest|$(phase "$TOCKA_PID" "$pet")")
progress "tocka with the companion, pointer moving"
sched0=$(thread_sched "$TOCKA_PID")
rows+=("tocka with the companion, pointer moving|$(moving "$TOCKA_PID" "$pet")")
moving_threads=$(thread_sched_rates "$sched0" "$TOCKA_PID" "$seconds")
threads=$(for dir in /proc/"$TOCKA_PID"/task/*; do cat "$dir/comm"; done 2>/dev/null | sort | uniq -c | awk '{ printf "%s%s(%d)", (NR > 1 ? ", " : ""), $2, $1 }')
stop_tocka

# ---------------------------------------------------------------- oneko
neko_window() { xdotool search --name '^pet-bench-neko$' 2>/dev/null | head -1; }
neko_shown() { [ -n "$(neko_window)" ]; }
start_oneko() { # ARGS...: oneko's pid in $neko, its window in $neko_win
  "$oneko" -name pet-bench-neko "$@" >>"$E2E_LOG_DIR/oneko.log" 2>&1 &
  neko=$!
  _e2e_started_pids+=("$neko")
  neko_win=""
  wait_for 10 neko_shown && neko_win=$(neko_window)
  kill -0 "$neko" 2>/dev/null || fail "oneko did not start: $(cat "$E2E_LOG_DIR/oneko.log")"
}
# oneko can hang in its own SIGTERM handler (Xlib calls there): it is killed outright.
stop_oneko() { kill -KILL "$neko" 2>/dev/null; wait "$neko" 2>/dev/null; }
t0=$EPOCHREALTIME
start_oneko
sleep_after "$t0" 20
progress "oneko at rest"
rows+=("oneko (default, 125 ms), at rest|$(phase "$neko" "$neko_win")")
progress "oneko, pointer moving"
rows+=("oneko (default, 125 ms), pointer moving|$(moving "$neko" "$neko_win")")
stop_oneko
start_oneko -time 16667
sleep 5
progress "oneko -time 16667, pointer moving"
rows+=("oneko -time 16667, pointer moving|$(moving "$neko" "$neko_win")")
stop_oneko

# ---------------------------------------------------------------- table
echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "over ${seconds} s; CPU as % of one core (one tick: $(awk -v t="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.3f", 100 / t / s }') %); wake-ups: the main thread's voluntary context switches a second"
printf '%-46s %8s %8s %9s %9s %9s %10s %8s\n' phase "cpu %" "sched %" "RSS MiB" "peak MiB" "wakeups/s" "frames" "frames/s"
for r in "${rows[@]}"; do
  IFS='|' read -r name vals <<<"$r"
  read -r cpu rss0 rss1 peak wk sched fr fps <<<"$vals"
  printf '%-46s %8.3f %8.3f %9.1f %9.1f %9.2f %10s %8s\n' "$name" "$cpu" "$sched" "$rss1" "$peak" "$wk" "${fr:--}" "${fps:--}"
done
echo "tocka's threads with the companion: $threads"
echo "  with the pointer moving (sched %, wake-ups a second): $moving_threads"
"$E2E_PYTHON" - "${rows[@]}" <<'PY'
import sys
v = {}
for r in sys.argv[1:]:
    name, vals = r.split("|")
    v[name] = [float(x) for x in vals.split()]
off, on = v["tocka without the companion, at rest"], v["tocka with the companion, at rest"]
neko = v["oneko (default, 125 ms), at rest"]
fast = v["oneko -time 16667, pointer moving"]
moving = v["tocka with the companion, pointer moving"]
verdict = lambda ok: "met" if ok else "NOT met"
print("at rest: tocka with the companion %.3f %% against 0.25 x oneko's %.3f %% = %.3f %%: %s"
      % (on[0], neko[0], neko[0] / 4, verdict(on[0] <= neko[0] / 4)))
print("at rest: main-thread wake-ups %.2f/s with the companion, %.2f/s without: %s"
      % (on[4], off[4], verdict(on[4] <= off[4])))
print("pointer moving: tocka %.3f %% against oneko -time 16667 %.3f %% (%.2f x, target at most 1.0): %s"
      % (moving[0], fast[0], moving[0] / fast[0] if fast[0] else float("inf"), verdict(moving[0] <= fast[0])))
print("pointer moving, the scheduler's run time: tocka %.3f %% against oneko -time 16667 %.3f %% (%.2f x): %s"
      % (moving[5], fast[5], moving[5] / fast[5] if fast[5] else float("inf"), verdict(moving[5] <= fast[5])))
mem = on[2] - off[2]
print("the companion's memory: %.1f MiB at rest (%.1f with, %.1f without; peak while moving %.1f): %s"
      % (mem, on[2], off[2], moving[3], verdict(mem <= 4)))
PY
