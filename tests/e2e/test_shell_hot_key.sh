#!/usr/bin/env bash
# The master hot key: stored as Ctrl+Alt+T, each press anywhere flips the click feedback's
# `enabled` and the change reaches the defaults file; when another program already holds the
# combination, tocka starts and keeps running without it, and a press changes nothing.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

# Ctrl+Alt+T: the Mac key code of T, control 4096 + option 2048.
hot_key='{"keyCode": 17, "modifiers": 6144, "display": "Ctrl+Alt+T"}'

# The stored preferences' `enabled`, as "true" or "false".
stored_enabled() {
  defaults_get prefs.v1 | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get("enabled")))'
}
enabled_is() { [ "$(stored_enabled)" = "$1" ]; }

# ---------------------------------------------------------------- the key flips `enabled`
prefs_set "{\"enabled\": true, \"hotKey\": $hot_key}"
start_tocka
wait_hot_key t
xdotool key ctrl+alt+t
wait_for 4 enabled_is false ||
  fail "Ctrl+Alt+T did not switch the click feedback off (stored enabled: $(stored_enabled))"
pass "Ctrl+Alt+T switched the click feedback off and the defaults file says so"

xdotool key ctrl+alt+t
wait_for 4 enabled_is true ||
  fail "a second Ctrl+Alt+T did not switch the click feedback on again (stored enabled: $(stored_enabled))"
pass "a second Ctrl+Alt+T switched it on again"

# A key without the modifiers is no hot key.
xdotool key t
sleep 1.5
enabled_is true || fail "a plain T flipped enabled"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
enabled_is true || fail "enabled is $(stored_enabled) after the shut-down"
pass "a plain T changed nothing"

# ---------------------------------------------------------------- the combination is taken
grab_key_build
helper=$GRAB_KEY
helper_out="$E2E_LOG_DIR/grab_key.log"
"$helper" t >"$helper_out" 2>&1 &
helper_pid=$!
_e2e_started_pids+=("$helper_pid")
helper_says() { grep -qx "$1" "$helper_out"; }
wait_for 5 helper_says grabbed || fail "the grab helper did not grab Ctrl+Alt+T: $(cat "$helper_out")"

start_tocka
xdotool key ctrl+alt+t
wait_for 5 helper_says pressed || fail "the press of Ctrl+Alt+T did not reach the program that holds it"
# tocka's key would have fired within the time the first part allowed.
sleep 2
tocka_running || fail "tocka ended after its hot key was refused"
enabled_is true || fail "Ctrl+Alt+T held by another program still flipped tocka's enabled"
tray_icon_window >/dev/null || fail "tocka's tray icon went away after its hot key was refused"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT after the refused hot key"
enabled_is true || fail "enabled is $(stored_enabled) after the shut-down"
pass "with Ctrl+Alt+T held by another program tocka runs on and the press leaves enabled alone"
