#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What tocka costs while it waits and while it is clicked: CPU time (utime + stime of
# /proc/<pid>/stat) and resident memory (VmRSS) over SECONDS with no input, then over SECONDS
# of clicking 10 times a second, then over SECONDS at rest from 20 s after the last click, in a
# private X session with the PulseAudio null sink.
#
#   bench/e2e/idle_cost.sh [BUILD_DIR]          (default: build)
#   SECONDS_EACH=60 bench/e2e/idle_cost.sh build
#
# Prints one row per phase: CPU as a percentage of one core, RSS at the start and end, peak.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 600 "$@"
seconds=${SECONDS_EACH:-60}
# One row of the table: "cpu% rss_start rss_end rss_peak" over the phase.
measure() {
  local row
  row=$(measure_procs "$seconds" "$TOCKA_PID") || fail "tocka ended during the measurement"
  # shellcheck disable=SC2086 # the row's numbers are the arguments
  printf '%8.2f %10.1f %10.1f %10.1f\n' $row
}

start_tocka
sleep 5 # start-up work (sound preloading, first saves) is not idle cost
printf '%-26s %8s %10s %10s %10s\n' phase "cpu %" "rss MiB" "end MiB" "peak MiB"
printf '%-26s %s\n' "idle ${seconds} s" "$(measure)"

# Clicks on the empty desktop, 10 a second, for the same time.
"$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks 640 500 $((seconds * 10)) --interval 0.1 --hold 0.02 &
sender=$!
printf '%-26s %s\n' "10 clicks/s for ${seconds} s" "$(measure)"
wait "$sender"

# At rest: the sound output closes 15 s after the last sound, so this is what a resting tocka
# costs between bursts of clicking.
sleep 20
printf '%-26s %s\n' "rest ${seconds} s, 20 s after" "$(measure)"
stop_tocka
