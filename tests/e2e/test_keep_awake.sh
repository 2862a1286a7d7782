#!/usr/bin/env bash
# Keep awake as a person uses it, with python3-dbusmock's logind on the session's private system
# bus and a stand-in org.freedesktop.ScreenSaver on the session bus. What is proven is what tocka
# asks for and that it lets go, not that a real desktop stays awake:
#   - tray → Keep Awake → "1 hour": logind lists ("idle", "tocka", "tocka Keep Awake", "block"),
#     the screen saver was asked to Inhibit and the X screen saver is suspended: with `xset s 3`
#     it stays off past its 3 s (the X server reports a suspended saver as "off", its timeout
#     still set, not "disabled"); the pane reads "1 h left"; "Off" lets all go and the saver
#     comes on;
#   - with "Keep the display on too" off only logind holds, and the screen saver comes on;
#   - the stored hot key pressed twice holds, then lets go;
#   - a watched xterm opening holds, closing lets go; with "Keep awake while on power", UPower's
#     OnBattery false holds and true lets go.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v xssstate >/dev/null || fail "xssstate is missing (scripts/setup-deps installs suckless-tools)"

dbusmock_start system org.freedesktop.login1 logind
dbusmock_object session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver screensaver
saver_mock() {
  dbusmock_call session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver org.freedesktop.DBus.Mock.AddMethod "$@" \
    >/dev/null || fail "could not set up the screen saver stand-in"
}
saver_mock "'org.freedesktop.ScreenSaver'" "'Inhibit'" "'ss'" "'u'" "'ret = 7'"
saver_mock "'org.freedesktop.ScreenSaver'" "'UnInhibit'" "'u'" "''" "''"

inhibitors() {
  dbusmock_call system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager.ListInhibitors
}
idle_held() { inhibitors | grep -qF "('idle', 'tocka', 'tocka Keep Awake', 'block'"; }
idle_free() { ! idle_held; }
saver_calls() { dbusmock_calls screensaver | grep -c "$1" || true; }
saver_state_is() { [ "$(xssstate -s 2>/dev/null)" = "$1" ]; }
keep_awake_menu() { tray_menu_keys Up Up Up Right $(more_tools_downs "Keep Awake") Right "$@"; }

# ---------------------------------------------------------------- the menu, the hot key
# Ctrl+Alt+K: the Mac key code of K (40), control 4096 + option 2048.
defaults_set tool.keep-awake '{"json": {"keepDisplayOn": true, "hotkeyDuration": "untilOff", "hotkey": {"keyCode": 40, "modifiers": 6144, "display": "Ctrl+Alt+K"}, "whileAppsRun": [], "whileOnPower": false}}'
xset s 3
a11y_enable
start_tocka

keep_awake_menu Down Down Return # "1 hour"
wait_for 10 idle_held || fail "after \"1 hour\" logind lists no keep-awake lock: $(inhibitors)"
wait_for 10 eval '[ "$(saver_calls Inhibit)" -ge 1 ]' || fail "the screen saver was not asked to Inhibit"
sleep 5 # past the X screen saver's 3 s, the pointer still
saver_state_is off || fail "the X screen saver is \"$(xssstate -s)\" while keep awake holds, not off"
open_tool_pane "Keep Awake"
ui_wait "Keep awake status: 1 h left" >/dev/null || fail "the pane does not read \"1 h left\""
screenshot "$E2E_ROOT/keep-awake-pane.png"
close_settings
pass "\"1 hour\": logind holds idle, the screen saver is inhibited and the X saver suspended"

keep_awake_menu Return # "Off"
wait_for 10 idle_free || fail "\"Off\" left logind's lock: $(inhibitors)"
wait_for 10 eval '[ "$(saver_calls UnInhibit)" -ge 1 ]' || fail "\"Off\" did not UnInhibit the screen saver"
wait_for 15 saver_state_is on || fail "the X screen saver did not come on after \"Off\" ($(xssstate -s))"
pass "\"Off\" lets go of every part"

press_keys ctrl+alt+k
wait_for 10 idle_held || fail "the hot key did not hold"
press_keys ctrl+alt+k
wait_for 10 idle_free || fail "the hot key pressed again did not let go"
pass "the stored hot key pressed twice: held, released"

# The display kind off: only logind holds, the screen saver comes on.
open_tool_pane "Keep Awake"
ui_click "Keep the display on too" || fail "no \"Keep the display on too\" switch"
inhibits=$(saver_calls Inhibit)
ui_click "1 hour" --role "push button" || fail "no \"1 hour\" button in the pane"
wait_for 10 idle_held || fail "the pane's \"1 hour\" did not hold"
close_settings
wait_for 15 saver_state_is on || fail "the X screen saver did not come on ($(xssstate -s)) with the display kind off"
[ "$(saver_calls Inhibit)" = "$inhibits" ] || fail "the screen saver was asked to Inhibit with the display kind off"
pass "without the display kind only logind holds and the screen saver comes on"
stop_tocka
wait_for 5 idle_free || fail "quitting left logind's lock"

# ---------------------------------------------------------------- watched apps, power
dbusmock_start system org.freedesktop.UPower upower '{"OnBattery": true}'
defaults_set tool.keep-awake '{"json": {"keepDisplayOn": false, "hotkeyDuration": "untilOff", "whileAppsRun": ["debian-xterm", "xterm", "XTerm"], "whileOnPower": true}}'
start_tocka
sleep 1
idle_free || fail "on battery with no watched app running, logind lists a lock: $(inhibitors)"
start_xterm
wait_for 10 idle_held || fail "a watched xterm opened, but nothing is held"
xdotool windowclose "$XTERM_WIN" 2>/dev/null || xdotool windowkill "$XTERM_WIN"
wait_for 10 idle_free || fail "the watched xterm closed, but the lock stayed"
pass "a watched xterm holds while its window is open"

on_battery() {
  dbusmock_call system org.freedesktop.UPower /org/freedesktop/UPower org.freedesktop.DBus.Mock.UpdateProperties \
    "'org.freedesktop.UPower'" "{'OnBattery': <$1>}" >/dev/null || fail "could not change UPower's OnBattery"
}
on_battery false
wait_for 10 idle_held || fail "on mains power with \"while on power\", nothing is held"
on_battery true
wait_for 10 idle_free || fail "on battery again, the lock stayed"
pass "while on power: held on mains, released on battery"
stop_tocka
