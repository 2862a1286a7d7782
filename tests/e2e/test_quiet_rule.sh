#!/usr/bin/env bash
# A quiet rule for the front app: "muteSound" silences the clicks made into it and leaves
# their ripples and their counts; "hideRipple" alone hides the ripples and keeps the sound.
# The app id comes from what tocka itself counted for the xterm.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

left_color='#FF5A1F'
# A slow ripple (6 s), so the grabs below see it even when starting the grabbing tools is slow.
slow_ripple='{"style": "ring", "size": 56, "lineWeight": 3, "opacity": 0.85, "speed": 6,
  "releaseEcho": false, "leftColor": "#FF5A1F", "rightColor": "#2F5BFF", "otherColor": "#19C39C"}'

start_xterm 80x24+200+150
# Three clicks into the xterm, 0.3 s apart, recorded; then a fourth for the screenshot.
click_xterm_recorded() {
  sink_record_start "$E2E_ROOT/$1.wav"
  pointer_to "$XTERM_X" "$XTERM_Y"
  xdotool click --repeat 3 --delay 300 1
  sleep 0.6
  sink_record_stop
  eval "$(wav_scan summary "$E2E_ROOT/$1.wav")"
  # A click 120 px to the side, away from the last ones' ripples; grabs over 3 s (the ripple
  # lasts 6 s), as a busy machine may paint it late.
  click_at $((XTERM_X - 120)) "$XTERM_Y"
  read -r _ ripple _ <<<"$(color_frames $((XTERM_X - 120)) "$XTERM_Y" 60 "$left_color" "$1" 30 0.1 |
    sort -k2,2n | tail -n 1)"
  sleep 0.6
}

# Without a rule: sound and ripple (so the checks below can tell).
prefs_set "{\"ripple\": $slow_ripple}"
start_tocka
sleep 0.7
click_xterm_recorded plain
# shellcheck disable=SC2154 # bursts and peak are set by click_xterm_recorded's eval
# (Any sound at all: a busy sound server may run the three clicks' sounds together.)
[ "$bursts" -ge 1 ] && [ "$peak" -gt 3000 ] ||
  fail "without a quiet rule, clicks into the xterm gave $bursts bursts of sound (peak $peak)"
[ "$ripple" -ge 40 ] || fail "without a quiet rule, a click into the xterm drew no ripple ($ripple pixels)"
stop_tocka
mapfile -t apps < <(stats_get apps)
[ "${#apps[@]}" = 1 ] || fail "clicks into the xterm were counted for ${#apps[@]} apps: ${apps[*]}"
read -r app_id count <<<"${apps[0]}"
[ "$count" = 4 ] || fail "4 clicks into the xterm counted $count"
app_name=$(stats_get name "$app_id") || fail "no display name for $app_id"
pass "without a quiet rule clicks into the xterm ($app_id) sound and ripple"

rule() {
  "$E2E_PYTHON" -c 'import json, sys
print(json.dumps({"ripple": json.loads(sys.argv[5]),
                  "quietRules": [{"bundleID": sys.argv[1], "name": sys.argv[2],
                                  "muteSound": sys.argv[3] == "1", "hideRipple": sys.argv[4] == "1"}]}))' \
    "$app_id" "$app_name" "$1" "$2" "$slow_ripple"
}

# muteSound: silent, ripple stays, still counted.
prefs_set "$(rule 1 0)"
start_tocka
sleep 0.7
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
click_xterm_recorded muted
# shellcheck disable=SC2154 # peak is set by click_xterm_recorded's eval
[ "$bursts" = 0 ] || fail "with a muteSound rule for $app_id, clicks into it still sound (peak $peak)"
[ "$ripple" -ge 40 ] || fail "a muteSound rule also hid the ripple ($ripple pixels)"
stop_tocka
[ "$(stats_get day left)" = 8 ] || fail "clicks into a muted app were not counted: left $(stats_get day left), not 8"
read -r _ count <<<"$(stats_get apps | awk -v id="$app_id" '$1 == id')"
[ "$count" = 8 ] || fail "clicks into a muted app were not counted for it: $count, not 8"
pass "a muteSound rule for $app_id silences its clicks, keeps their ripples and counts them"

# hideRipple alone: sound stays, no ripple.
prefs_set "$(rule 0 1)"
start_tocka
sleep 0.7
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
click_xterm_recorded hidden
[ "$bursts" -ge 1 ] && [ "$peak" -gt 3000 ] || fail "a hideRipple rule silenced the clicks ($bursts bursts, peak $peak)"
[ "$ripple" = 0 ] || fail "with a hideRipple rule for $app_id a click into it still draws a ripple ($ripple pixels)"
stop_tocka
pass "a hideRipple rule for $app_id hides its ripples and keeps the sound"
