#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Click-to-sound latency, end to end: an XTest button press in a private X session to the
# first non-silent sample of its sound on the PulseAudio null sink, for tocka, and in the same
# run for bucklespring (`buckle`, a key-sound player) driven by XTest key presses through the
# same sink. Then both again at a steady clicking pace (PACE_INTERVAL apart, 8-10 a second),
# where the sounds follow each other without a rest.
#
#   bench/e2e/click_latency.sh [BUILD_DIR]      (default: build)
#   COUNT=200 INTERVAL=0.25 KEY_INTERVAL=0.5 PACE_INTERVAL=0.12 bench/e2e/click_latency.sh build
#
# Prints one row per source and pace: events, misses, median, p95, min and max in milliseconds.
# Target at the pace: tocka's median at most 10 ms and at most 0.25x bucklespring's.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 900 "$@"
count=${COUNT:-200}
interval=${INTERVAL:-0.25}
key_interval=${KEY_INTERVAL:-0.5}
pace_interval=${PACE_INTERVAL:-0.12}
buckle=$(command -v buckle || echo /usr/games/buckle)
out="$E2E_ROOT/latency"
mkdir -p "$out"

# tocka as a user runs it; release sounds off so each press is one clean onset.
prefs_set '{"releaseVolume": 0}'
start_tocka
sleep 1
if [ -x "$buckle" ]; then
  "$buckle" -g 100 -f >"$E2E_LOG_DIR/buckle.log" 2>&1 &
  buckle_pid=$!
  _e2e_started_pids+=("$buckle_pid")
  sleep 1.5
else
  echo "click_latency: bucklespring (buckle) is not installed; measuring tocka alone" >&2
  buckle_pid=""
fi

# One recording per source, one after the other in the same session: tocka's clicks on the
# empty desktop (button 1 does nothing there), then key presses of "a" (key code 38, which goes
# to no window) for bucklespring, whose sounds ring for about 0.35 s and would overlap.
printf '%-28s %5s %6s %8s %8s %8s %8s\n' source events misses median p95 min max
"$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "click=tocka (XTest click)" -- \
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks 640 500 "$count" --interval "$interval" \
  --log "$out/send.log" || fail "the measurement of tocka failed"
if [ -n "$buckle_pid" ]; then
  mv "$out/send.log" "$out/send-tocka.log"
  mv "$out/capture.raw" "$out/capture-tocka.raw"
  "$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "key=bucklespring (XTest key)" -- \
    "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" keys 38 "$count" --interval "$key_interval" \
    --log "$out/send.log" || fail "the measurement of bucklespring failed"
fi

# The same at the pace: tocka's clicks, then bucklespring's keys, PACE_INTERVAL apart (the
# measurement raises its bar over a sound still ringing from the one before).
keep() { # NAME: keeps this run's send log and capture under NAME
  mv "$out/send.log" "$out/send-$1.log"
  mv "$out/capture.raw" "$out/capture-$1.raw"
}
keep first
"$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "click=tocka, ${pace_interval} s apart" -- \
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks 640 500 "$count" --interval "$pace_interval" \
  --log "$out/send.log" || fail "the measurement of tocka at the pace failed"
if [ -n "$buckle_pid" ]; then
  keep tocka-pace
  "$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "key=bucklespring, ${pace_interval} s" -- \
    "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" keys 38 "$count" --interval "$pace_interval" \
    --log "$out/send.log" || fail "the measurement of bucklespring at the pace failed"
fi
[ -z "$buckle_pid" ] || kill "$buckle_pid" 2>/dev/null
stop_tocka
