#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Key-to-sound latency, end to end: an XTest key press typed into an xterm of a private X session
# to the first non-silent sample of its sound on the PulseAudio null sink, for tocka's keyboard
# sounds, then in the same session for bucklespring (`buckle -g 100 -f`, a key-sound player).
#
#   bench/e2e/key_latency.sh [BUILD_DIR]        (default: build)
#   COUNT=200 INTERVAL=0.25 KEY_INTERVAL=0.5 bench/e2e/key_latency.sh build
#
# Prints one row per source: events, misses, median, p95, min and max in milliseconds, and
# whether tocka's median is at most a quarter of bucklespring's and its p95 below bucklespring's
# median.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 900 "$@"
count=${COUNT:-200}
interval=${INTERVAL:-0.25}
key_interval=${KEY_INTERVAL:-0.5}
buckle=$(command -v buckle || echo /usr/games/buckle)
out="$E2E_ROOT/key-latency"
mkdir -p "$out"
key=38 # "a"
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"

# The presses go to an xterm (the bare desktop may be grabbed by the window manager); each is
# one clean onset, its sound (about 90 ms) over long before the next.
keyboard_sounds_on
prefs_set '{"releaseVolume": 0}'
start_xterm 80x24+200+150
start_tocka
wait_for 60 keyboard_takes_ready || fail "keyboard sounds rendered no 16 takes"
# Keys until tocka has its stream: the takes are installed and the output open.
tocka_sounding() { xsend keys "$key" 1 && has_stream "$TOCKA_PID"; }
wait_for 30 tocka_sounding || fail "tocka's keyboard sounds never reached the sound server"
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1

printf '%-28s %5s %6s %8s %8s %8s %8s\n' source events misses median p95 min max
"$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "key=tocka (XTest key)" -- \
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" keys "$key" "$count" --interval "$interval" \
  --log "$out/send.log" >"$out/tocka" || fail "the measurement of tocka failed"
cat "$out/tocka"
# tocka stops before bucklespring starts: each hears every key, so only one may run at a time.
stop_tocka
mv "$out/send.log" "$out/send-tocka.log"
mv "$out/capture.raw" "$out/capture-tocka.raw"

if [ -x "$buckle" ]; then
  "$buckle" -g 100 -f >"$E2E_LOG_DIR/buckle.log" 2>&1 &
  buckle_pid=$!
  _e2e_started_pids+=("$buckle_pid")
  wait_for 10 has_stream "$buckle_pid" || fail "bucklespring opened no stream"
  xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
  "$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "key=bucklespring (XTest key)" -- \
    "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" keys "$key" "$count" --interval "$key_interval" \
    --log "$out/send.log" >"$out/buckle" || fail "the measurement of bucklespring failed"
  cat "$out/buckle"
  kill "$buckle_pid" 2>/dev/null
  read -r t_median t_p95 < <(awk '/^tocka/ { print $(NF - 3), $(NF - 2) }' "$out/tocka")
  read -r b_median < <(awk '/^bucklespring/ { print $(NF - 3) }' "$out/buckle")
  awk -v tm="$t_median" -v tp="$t_p95" -v bm="$b_median" 'BEGIN {
    printf "tocka median %.1f ms against 0.25 x bucklespring = %.1f ms: %s\n", tm, bm / 4,
      (tm <= bm / 4 ? "met" : sprintf("MISSED by %.1f ms", tm - bm / 4))
    printf "tocka p95 %.1f ms against bucklespring median %.1f ms: %s\n", tp, bm,
      (tp < bm ? "met" : sprintf("MISSED by %.1f ms", tp - bm)) }'
else
  echo "key_latency: bucklespring (buckle) is not installed; measured tocka alone" >&2
fi
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
