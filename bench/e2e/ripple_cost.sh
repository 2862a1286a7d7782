#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What the click ripples alone cost: CPU ticks (utime + stime, see getconf CLK_TCK) of tocka, the
# X server (Xvfb) and the compositor (xcompmgr) over a run of XTest clicks with ripples on, less
# the same run with ripples off, and the frames the ripple overlay was drawn in (X Damage on its
# window, bench/e2e/window_paint.c). Two builds can be compared in one session, taking turns.
#
#   bench/e2e/ripple_cost.sh [BUILD_DIR]        (default: build)
#   ROUNDS=3 COUNT=200 INTERVAL=0.12 OTHER_BIN="/path/to/older/tocka ..." bench/e2e/ripple_cost.sh build
#   PERF_DIR=/tmp/profiles bench/e2e/ripple_cost.sh build   (perf profiles of the three, per phase)
#
# Each round: for each binary (this build's, then each of OTHER_BIN's, named other1, other2...),
# tocka started afresh with ripples on, COUNT clicks INTERVAL s apart, then afresh with ripples
# off, the same clicks. A phase counts from its first click to a second after its last. Figures are ticks per 200
# clicks, medians of the rounds (min-max beside). The sound server is left out: the ripples do
# not touch it, and its share is measured by click_cost.sh.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 3600 "$@"
rounds=${ROUNDS:-3} count=${COUNT:-200} interval=${INTERVAL:-0.12}
for n in "$rounds" "$count"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS and COUNT must be whole numbers above 0"
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "ripple_cost: $*" >&2; }

tool="$E2E_ROOT/window_paint"
cc -O2 -o "$tool" "$here/window_paint.c" -lxcb -lxcb-damage -lxcb-xtest 2>"$E2E_LOG_DIR/window_paint-build.log" ||
  fail "could not build window_paint: $(cat "$E2E_LOG_DIR/window_paint-build.log")"
xserver=$(session_process Xvfb) || fail "found no Xvfb of this session"
compositor=$(session_process xcompmgr) || fail "found no xcompmgr of this session"
stop_keeper_stream
results="$E2E_ROOT/ripple_cost.txt"
: >"$results"

# The overlay windows of tocka (named "tocka ripples"), each on a line.
overlay_windows() { xdotool search --name '^tocka ripples$' 2>/dev/null; }
has_overlay() { [ -n "$(overlay_windows)" ]; }

# phase LABEL: COUNT clicks; appends "LABEL TOCKA XSERVER COMPOSITOR FRAMES" per 200 clicks.
phase() {
  local label=$1 p w seconds frames_out="$E2E_ROOT/frames.txt"
  local -a before=() after=() watchers=()
  : >"$frames_out"
  seconds=$(awk -v n="$count" -v i="$interval" 'BEGIN { printf "%d", n * i + 2 }')
  for w in $(overlay_windows); do
    "$tool" frames "$w" "$seconds" >>"$frames_out" 2>>"$E2E_LOG_DIR/window_paint.log" &
    watchers+=("$!")
  done
  local perf_pid=""
  if [ -n "${PERF_DIR:-}" ]; then
    mkdir -p "$PERF_DIR"
    perf record -F 2000 -g -o "$PERF_DIR/$label-r$round.data" -p "$TOCKA_PID,$xserver,$compositor" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  for p in "$TOCKA_PID" "$xserver" "$compositor"; do before+=("$(cpu_ticks "$p")") || fail "a process ended"; done
  xsend clicks 640 500 "$count" --interval "$interval" --hold 0.03 || fail "the click sender failed"
  sleep 1
  for p in "$TOCKA_PID" "$xserver" "$compositor"; do after+=("$(cpu_ticks "$p")") || fail "a process ended"; done
  for p in "${watchers[@]}"; do wait "$p"; done
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid"; fi
  awk -v l="$label" -v b="${before[*]}" -v a="${after[*]}" -v n="$count" -v f="$(awk '{ s += $1 } END { print s + 0 }' "$frames_out")" 'BEGIN {
    split(b, x, " "); split(a, y, " "); printf "%s", l
    for (i = 1; i <= 3; i++) printf " %.1f", (y[i] - x[i]) * 200 / n
    printf " %.1f\n", f * 200 / n }' >>"$results"
}

tocka_phase() { # BIN NAME true|false
  prefs_set "{\"rippleEnabled\": $3}"
  TOCKA_BIN=$1 start_tocka
  sleep 3
  if [ "$3" = true ]; then
    wait_for 30 has_overlay || fail "tocka made no ripple window"
  fi
  progress "round $round: $2, ripples $3"
  phase "$2:ripples_$3"
  stop_tocka
}

bins=("$TOCKA_BIN") names=(this)
n=0
for other in ${OTHER_BIN:-}; do
  n=$((n + 1))
  bins+=("$other") names+=("other$n")
done
for ((round = 1; round <= rounds; round++)); do
  for i in "${!bins[@]}"; do
    tocka_phase "${bins[$i]}" "${names[$i]}" true
    tocka_phase "${bins[$i]}" "${names[$i]}" false
  done
done

echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU ticks per 200 clicks ($(getconf CLK_TCK) a second), ${interval} s apart, medians of $rounds rounds [min-max]"
awk "$awk_stats"'
  {
    if (!($1 in seen)) { seen[$1] = 1; order[++rows] = $1 }
    for (i = 2; i <= 5; i++) col[$1, i] = col[$1, i] " " $i
    col[$1, 6] = col[$1, 6] " " ($2 + $3 + $4)
  }
  END {
    printf "%-24s %14s %14s %14s %14s %14s\n", "", "tocka", "Xvfb", "xcompmgr", "all three", "frames"
    for (r = 1; r <= rows; r++) {
      k = order[r]; printf "%-24s", k
      for (i = 2; i <= 6; i++) { c = (i == 5 ? 6 : (i == 6 ? 5 : i)); m[k, c] = median(col[k, c]); printf " %6.1f %-7s", m[k, c], range(col[k, c]) }
      printf "\n"
    }
    for (r = 1; r <= rows; r++) {
      k = order[r]; if (k !~ /ripples_true$/) continue
      o = k; sub(/true$/, "false", o)
      printf "%s: ripples cost tocka %.1f, Xvfb %.1f, xcompmgr %.1f, all three %.1f ticks per 200 clicks\n",
        substr(k, 1, index(k, ":") - 1), m[k, 2] - m[o, 2], m[k, 3] - m[o, 3], m[k, 4] - m[o, 4], m[k, 6] - m[o, 6]
    }
  }' "$results"
