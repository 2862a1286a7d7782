#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What watching for the top-centre panel costs: tocka with the panel switched on ("tool.notch-panel"
# "enabled") beside tocka with it off, in one private X session, ROUNDS (3) rounds taking turns
# (the first of each round alternating), tocka started afresh for each and left 20 s to settle:
#   1. at rest: CPU (utime + stime, % of one core) and wake-ups (context switches of its
#      threads that lived through the whole phase) over SECONDS_EACH (60);
#   2. the pointer moving 60 times a second around a 200-pixel circle about the screen's centre,
#      far from the top strip (XTest motion, tests/e2e/tools/xsend.py `moves`), SECONDS_EACH.
# Medians and the spread (min-max) over the rounds.
#
#   bench/e2e/notch_watch.sh [BUILD_DIR]       (default: build)
#   ROUNDS=3 SECONDS_EACH=60 bench/e2e/notch_watch.sh build
#
# Targets: pointer moving, on costs at most 0.5 % of a core more than off; at rest, on has no
# more wake-ups than off.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 3600 "$@"
seconds=${SECONDS_EACH:-60} rounds=${ROUNDS:-3}
for v in "$seconds" "$rounds"; do [[ "$v" =~ ^[1-9][0-9]*$ ]] || fail "SECONDS_EACH and ROUNDS are whole numbers"; done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "notch_watch: $*" >&2; }
cx=640 cy=400

# "TID SWITCHES" for each thread of PID, sorted; switches_since LISTING PID: the switches since
# LISTING of the threads in both.
thread_switches() {
  local f
  for f in /proc/"$1"/task/*/status; do
    awk -v t="$(basename "$(dirname "$f")")" '/^(nonvoluntary_|voluntary_)ctxt_switches:/ { n += $2 } END { print t, n + 0 }' "$f"
  done 2>/dev/null | sort
}
switches_since() { join <(echo "$1") <(thread_switches "$2") | awk '{ s += $3 - $2 } END { print s + 0 }'; }

# NAME: "NAME|REST_CPU REST_WAKEUPS MOVING_CPU MOVING_WAKEUPS"
run() {
  local name=$1 enabled=false t0 c0 c1 rest moving
  [ "$name" = on ] && enabled=true
  defaults_set tool.notch-panel "{\"json\": {\"enabled\": $enabled}}"
  pointer_to "$cx" "$cy"
  t0=$EPOCHREALTIME
  start_tocka
  sleep_after "$t0" 20
  progress "panel $name at rest ${seconds} s"
  c0=$(thread_switches "$TOCKA_PID")
  rest=$(measure_procs "$seconds" "$TOCKA_PID") || fail "tocka ended during the measurement"
  local rw
  rw=$(switches_since "$c0" "$TOCKA_PID")
  progress "panel $name, pointer moving ${seconds} s"
  xsend moves "$cx" "$cy" 200 $((seconds * 60)) &
  local mover=$!
  c0=$(thread_switches "$TOCKA_PID")
  moving=$(measure_procs "$seconds" "$TOCKA_PID") || fail "tocka ended during the measurement"
  c1=$(switches_since "$c0" "$TOCKA_PID")
  wait "$mover" || fail "the pointer mover failed"
  stop_tocka
  rows+=("$name|${rest%% *} $(awk -v n="$rw" -v s="$seconds" 'BEGIN { printf "%.2f", n / s }') ${moving%% *} $(awk -v n="$c1" -v s="$seconds" 'BEGIN { printf "%.2f", n / s }')")
}
rows=()
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then run on; run off; else run off; run on; fi
done

echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$rounds rounds of ${seconds} s each phase; CPU as % of one core (one tick: $(awk -v t="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.3f", 100 / t / s }') %); wake-ups: context switches a second of tocka's threads that lived through the phase"
printf '%-6s %10s %12s %12s %14s\n' panel "rest cpu %" "rest wake/s" "moving cpu %" "moving wake/s"
for r in "${rows[@]}"; do
  IFS='|' read -r name vals <<<"$r"
  read -r a b d e <<<"$vals"
  printf '%-6s %10.3f %12.2f %12.3f %14.2f\n' "$name" "$a" "$b" "$d" "$e"
done
"$E2E_PYTHON" - "${rows[@]}" <<'PY'
import statistics, sys
v = {"on": [], "off": []}
for r in sys.argv[1:]:
    name, vals = r.split("|")
    v[name].append([float(x) for x in vals.split()])
def med(name, i):
    xs = [row[i] for row in v[name]]
    return statistics.median(xs), min(xs), max(xs)
verdict = lambda ok: "met" if ok else "NOT met"
for name in ("on", "off"):
    print("panel %s: at rest %.3f %% (%.3f-%.3f), %.2f wake-ups/s (%.2f-%.2f); pointer moving %.3f %% (%.3f-%.3f), %.2f wake-ups/s (%.2f-%.2f)"
          % ((name,) + med(name, 0) + med(name, 1) + med(name, 2) + med(name, 3)))
d = med("on", 2)[0] - med("off", 2)[0]
print("pointer moving: watching costs %.3f %% of a core over the panel off (target at most 0.5): %s" % (d, verdict(d <= 0.5)))
w = med("on", 1)[0] - med("off", 1)[0]
print("at rest: %.2f wake-ups/s more with the panel on (target none): %s" % (w, verdict(w <= 0)))
PY
