#!/usr/bin/env bash
# A setting the user changes while a mode is on stays theirs: with Quiet on (clicks silent,
# haptics off), "Haptics" switched on from the tray, then "Clear Mode": the user's volumes
# come back and are heard, and Haptics stays on.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

active_mode() {
  defaults_get tool.modes 2>/dev/null |
    "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin).get("state", {}).get("activeID"))' 2>/dev/null
}
active_is() { [ "$(active_mode)" = "$1" ]; }

# Sound of one click into the xterm: sets $bursts and $peak.
click_recorded() {
  xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
  sink_record_start "$E2E_ROOT/$1.wav"
  click_at "$XTERM_X" "$XTERM_Y"
  sleep 0.8
  sink_record_stop
  eval "$(wav_scan summary "$E2E_ROOT/$1.wav")"
}

# Haptics off to begin with: Quiet sets it off too, so only the user's switch turns it on.
prefs_set '{"enabled": true, "pressVolume": 0.9, "releaseVolume": 0.6, "scrollVolume": 0.5, "hapticsEnabled": false}'
xsetroot -solid black
start_xterm 40x10+100+420
start_tocka

# "More Tools" → "Mode" → Quiet (the fifth mode), and "Clear Mode" right after it.
tray_menu_keys Up Up Up Right Down Down Down Down Right Down Down Down Down Return
wait_for 5 active_is quiet || fail "Mode → Quiet stored the active mode \"$(active_mode)\""
wait_for 5 prefs_number_is pressVolume 0 || fail "Quiet left pressVolume at $(prefs_field pressVolume)"
click_recorded quiet
# shellcheck disable=SC2154 # bursts and peak are set by click_recorded's eval
[ "$bursts" = 0 ] || fail "a click under Quiet was heard ($bursts bursts, peak $peak)"

# "Haptics" is the third item from the top.
tray_menu_keys Down Down Down Return
wait_for 5 prefs_field_is hapticsEnabled true || fail "the tray's Haptics left hapticsEnabled $(prefs_field hapticsEnabled)"
active_is quiet || fail "switching Haptics on ended Quiet (active: $(active_mode))"
pass "with Quiet on, clicks are silent and the tray's Haptics switches haptics on"

tray_menu_keys Up Up Up Right Down Down Down Down Right Down Down Down Down Down Return
wait_for 5 active_is None || fail "Clear Mode left the active mode \"$(active_mode)\""
wait_for 5 prefs_number_is pressVolume 0.9 || fail "Clear Mode restored pressVolume $(prefs_field pressVolume), not 0.9"
prefs_number_is releaseVolume 0.6 || fail "Clear Mode restored releaseVolume $(prefs_field releaseVolume), not 0.6"
prefs_number_is scrollVolume 0.5 || fail "Clear Mode restored scrollVolume $(prefs_field scrollVolume), not 0.5"
prefs_field_is hapticsEnabled true || fail "Clear Mode turned Haptics back to $(prefs_field hapticsEnabled), though the user switched it on"
click_recorded cleared
{ [ "$bursts" -ge 1 ] && [ "$peak" -gt 3000 ]; } || fail "after Clear Mode a click gave no sound (peak $peak)"
pass "Clear Mode gives back the volumes (a click is heard, peak $peak) and Haptics stays on"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
