#!/usr/bin/env bash
# What a click sounds like on the default sink: panned towards the side of the screen it was
# made on, silent while tocka is switched off, the hold sound half a second into a long press,
# and the double-click variant on the second press of a double click.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

# Runs of at least 25 ms quieter than -44 dBFS separate the bursts (wavscan.py defaults).
bursts_of() { wav_scan bursts "$1"; }
impacts_of() { wav_scan impacts "$1"; }

# Starts tocka with the given partial preferences and lets its audio output open.
start_with_prefs() {
  prefs_set "$1"
  start_tocka
  sleep 0.7
}

# ---------------------------------------------------------------- stereo pan
start_with_prefs '{}'
sink_record_start "$E2E_ROOT/pan.wav"
click_at 12 400
sleep 0.6
click_at 1267 400
sleep 0.6
sink_record_stop
# (Gaps under 150 ms join: a busy sound server may insert silence into a sound.)
mapfile -t pan < <(wav_scan bursts "$E2E_ROOT/pan.wav" --gap-ms 150)
[ "${#pan[@]}" = 2 ] || fail "two clicks gave ${#pan[@]} bursts of sound, not 2: ${pan[*]}"
read -r _ _ peak1 left1 right1 <<<"${pan[0]}"
read -r _ _ peak2 left2 right2 <<<"${pan[1]}"
{ [ "$peak1" -gt 3000 ] && [ "$peak2" -gt 3000 ]; } || fail "the clicks are barely audible (peaks $peak1, $peak2)"
awk -v l="$left1" -v r="$right1" 'BEGIN { exit !(l > 2 * r) }' ||
  fail "a click at the left edge is not louder on the left (rms left $left1, right $right1)"
awk -v l="$left2" -v r="$right2" 'BEGIN { exit !(r > 2 * l) }' ||
  fail "a click at the right edge is not louder on the right (rms left $left2, right $right2)"
pass "clicks sound, panned left at the left edge ($left1:$right1) and right at the right edge ($left2:$right2)"
stop_tocka

# ---------------------------------------------------------------- switched off
start_with_prefs '{"enabled": false}'
sink_record_start "$E2E_ROOT/off.wav"
click_at 12 400
sleep 0.3
click_at 640 400
xdotool click --repeat 2 --delay 80 1
sleep 0.3
xdotool mousedown 1
sleep 0.6
xdotool mouseup 1
xdotool click 4 click 5
sleep 0.6
sink_record_stop
eval "$(wav_scan summary "$E2E_ROOT/off.wav")"
# shellcheck disable=SC2154 # set by the eval
[ "$bursts" = 0 ] || fail "with enabled false the clicks still sound (peak $peak)"
pass "with enabled false, clicks, double clicks, long presses and scrolls are silent"
stop_tocka

# ---------------------------------------------------------------- hold and double click
# Release sounds off, so every burst and every sharp attack belongs to a press.
start_with_prefs '{"releaseVolume": 0}'
pointer_to 640 400

# A busy sound server may insert silence into a sound, splitting its burst in two, so what
# tells a hold sound is a burst that starts about half a second after the press (a sound can
# come out up to a couple of hundred ms late on a loaded machine, the press's or the hold's).
bursts_after() { # FILE FROM_MS TO_MS: the bursts starting that long after the first one
  awk -v a="$2" -v b="$3" 'NR == 1 { t = $1 } { d = $1 - t } NR > 1 && d >= a && d <= b { print d }' < <(bursts_of "$1")
}
sink_record_start "$E2E_ROOT/short.wav"
xdotool click 1
sleep 1.0
sink_record_stop
mapfile -t short < <(bursts_of "$E2E_ROOT/short.wav")
[ "${#short[@]}" -ge 1 ] || fail "a short click made no sound"
[ -z "$(bursts_after "$E2E_ROOT/short.wav" 300 900)" ] || fail "a short click played a hold sound: ${short[*]}"

sink_record_start "$E2E_ROOT/hold.wav"
xdotool mousedown 1
sleep 0.6
xdotool mouseup 1
sleep 0.9
sink_record_stop
hold_ms=$(bursts_after "$E2E_ROOT/hold.wav" 300 800 | head -n 1)
[ -n "$hold_ms" ] ||
  fail "a press held 0.6 s has no hold sound about 500 ms after the press (bursts: $(bursts_of "$E2E_ROOT/hold.wav" | tr '\n' ' '))"
pass "a press held 0.6 s adds the hold sound $hold_ms ms after the press; a short click has none"

# The double variant is two strikes 40 ms apart, the second at a bit over half the level of
# the first (0.56); a down is one strike. Two downs in a row are two strikes of about equal
# level, so "a strike followed, 30 to 55 ms of sound later, by one at 0.3 to 0.72 of its level"
# is the variant's mark. (Milliseconds of sound, not of time: a busy output may insert silence.)
double_click() {
  sink_record_start "$E2E_ROOT/$1.wav"
  xdotool click --repeat 2 --delay 80 1
  sleep 1.0
  sink_record_stop
  mapfile -t strikes < <(impacts_of "$E2E_ROOT/$1.wav")
}
variant_marks() {
  printf '%s\n' "${strikes[@]}" | awk 'NR > 1 { gap = $2 - s; ratio = $3 / p
    if (gap >= 30 && gap <= 55 && ratio >= 0.3 && ratio <= 0.72) n++ }
    { s = $2; p = $3 } END { print n + 0 }'
}
double_click double
[ "${#strikes[@]}" -ge 2 ] || fail "a double click sounded ${#strikes[@]} strikes (${strikes[*]})"
[ "$(variant_marks)" = 1 ] ||
  fail "a double click did not play the double variant once (strikes: time, ms of sound, peak: ${strikes[*]})"
pass "a double click plays the double variant (strikes: ${strikes[*]})"
stop_tocka

start_with_prefs '{"releaseVolume": 0, "doubleClickFlourish": false}'
pointer_to 640 400
double_click plain-double
[ "${#strikes[@]}" -ge 1 ] || fail "without the flourish a double click made no sound"
[ "$(variant_marks)" = 0 ] ||
  fail "without the flourish a double click still played the double variant (${strikes[*]})"
pass "without the double-click flourish a double click plays plain downs (strikes: ${strikes[*]})"
stop_tocka
