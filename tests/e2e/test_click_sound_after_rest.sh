#!/usr/bin/env bash
# A resting tocka gives its audio stream back (an open stream costs CPU all the time), and the
# first click after the rest still sounds whole.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

# Whether tocka has a playback stream on the sound server.
tocka_stream_open() {
  # grep -c reads everything: with -q, pactl could die of SIGPIPE and the pipe count as failed.
  [ "$(pactl list sink-inputs | grep -c "application.process.id = \"$TOCKA_PID\"")" -gt 0 ]
}
tocka_stream_closed() { ! tocka_stream_open; }

prefs_set '{"releaseVolume": 0}'
start_tocka
wait_for 5 tocka_stream_open || fail "tocka opened no playback stream at start"
pointer_to 640 400

# The stream closes about 15 s after the last sound (or the start).
wait_for 25 tocka_stream_closed || fail "tocka's playback stream was still open after 25 s of rest"
pass "after a rest tocka has no playback stream"

# Clicks once and records it; sets $burst to the first burst of its sound
# ("start_ms end_ms peak rms_l rms_r").
click_burst() {
  sink_record_start "$E2E_ROOT/$1.wav"
  xdotool click 1
  sleep 1.0
  sink_record_stop
  local found
  mapfile -t found < <(wav_scan bursts "$E2E_ROOT/$1.wav")
  [ "${#found[@]}" -ge 1 ] || fail "$2 made no sound"
  # One sound: a busy sound server may split it with inserted silence, never by 100 ms.
  printf '%s\n' "${found[@]}" | awk 'NR == 1 { t = $1 } END { exit !($1 - t < 100) }' ||
    fail "$2 gave more than one sound: ${found[*]}"
  burst=${found[0]}
}

click_burst rest "the first click after a rest"
rested=$burst
read -r _ _ peak _ <<<"$rested"
[ "$peak" -gt 3000 ] || fail "the first click after a rest is barely audible (peak $peak)"
tocka_stream_open || fail "no playback stream right after a click"
pass "the first click after a rest sounds ($rested) and the stream is open again"

# Same as a click that never rested: compare with a second click now, the stream open. A click
# starts at its loudest, so a cut start shows as a lower peak (lengths are no measure: a busy
# sound server may insert silence into a sound).
click_burst awake "a click with the stream open"
read -r _ _ peak_awake _ <<<"$burst"
awk -v a="$peak_awake" -v r="$peak" 'BEGIN { exit !(r >= 0.6 * a) }' ||
  fail "the first click after a rest peaks at $peak against $peak_awake: its start was cut"
pass "the click after a rest is as loud as one with the stream open (peak $peak vs $peak_awake)"
stop_tocka
