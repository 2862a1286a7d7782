#!/usr/bin/env bash
# The General pane, driven as a person would (AT-SPI to find, real clicks and keys to act):
#   - unticking "tocka is on" stores `enabled` false, and a click into an xterm is then silent;
#   - the hot-key recorder takes Ctrl+Alt+K as {40, 6144, "Ctrl+Alt+K"}, and pressing it
#     anywhere switches tocka back on;
#   - "Open tocka when I log in" writes an autostart entry that desktop-file-validate accepts
#     and whose Exec runs this tocka; unticking it removes the entry.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

prefs_field() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get(sys.argv[1])))' "$1"
}
prefs_field_is() { [ "$(prefs_field "$1")" = "$2" ]; }

prefs_set '{"enabled": true}'
a11y_enable
start_xterm 80x24+620+420
start_tocka
open_settings
ui_wait "General" --state selected || fail "the settings window did not open on General"
pass "the settings window opens on General"

# ---------------------------------------------------------------- the master switch
ui_click "tocka is on" --role "check box" || fail "no \"tocka is on\" check box"
wait_for 5 prefs_field_is enabled false || fail "unticking \"tocka is on\" did not store enabled false ($(prefs_field enabled))"
sink_record_start "$E2E_ROOT/off.wav"
click_at "$XTERM_X" "$XTERM_Y"
sleep 0.8
sink_record_stop
# The recording starts with 100 ms of samples before the click; what the sink still held of the
# check box's own click may show there, and only a sound after it counts.
late=$(wav_scan bursts "$E2E_ROOT/off.wav" | awk '$1 >= 100 {print}')
[ -z "$late" ] || fail "with tocka off a click into the xterm still sounds: $late"
pass "unticking \"tocka is on\" stores enabled false and clicks are silent"

# ---------------------------------------------------------------- the master hot key
ui_click "Turn tocka on or off" --role "push button" || fail "no hot-key recorder"
wait_for 5 ui_has_state "Turn tocka on or off" focused --role "push button" || fail "the recorder did not take the focus"
press_keys ctrl+alt+k
want='{"display": "Ctrl+Alt+K", "keyCode": 40, "modifiers": 6144}'
wait_for 5 prefs_field_is hotKey "$want" || fail "recording Ctrl+Alt+K stored $(prefs_field hotKey)"
ui_wait "Clear hotkey" || fail "no \"Clear hotkey\" button once a key is set"
# Pressed with the focus in another window, the combination switches tocka on again.
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
press_keys ctrl+alt+k
wait_for 5 prefs_field_is enabled true || fail "pressing Ctrl+Alt+K did not switch tocka on ($(prefs_field enabled))"
pass "the recorder stores Ctrl+Alt+K and pressing it flips enabled"

# ---------------------------------------------------------------- open at login
entry="$XDG_CONFIG_HOME/autostart/com.tocka.app.desktop"
[ ! -e "$entry" ] || fail "an autostart entry exists before asking for one"
open_settings
ui_click "Open tocka when I log in" --role "check box" || fail "no login check box"
wait_for 5 test -f "$entry" || fail "ticking \"Open tocka when I log in\" wrote no $entry"
desktop-file-validate "$entry" >"$E2E_ROOT/validate.log" 2>&1 || fail "desktop-file-validate refuses the entry: $(cat "$E2E_ROOT/validate.log")"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
# The Exec value unquoted as the Desktop Entry rules say: the string escapes, then the quoting.
program=$("$E2E_PYTHON" - "$exec_line" <<'PY'
import shlex, sys
value = sys.argv[1]
out, i = "", 0
while i < len(value):  # string-value escapes: \\ \s \n \t \r
    if value[i] == "\\" and i + 1 < len(value):
        out += {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(value[i + 1], value[i + 1]); i += 2
    else:
        out += value[i]; i += 1
print(shlex.split(out.replace("%%", "%"))[0])
PY
)
[ "$(realpath "$program")" = "$(realpath "$TOCKA_BIN")" ] || fail "the entry runs \"$program\", not $TOCKA_BIN"
"$program" --version >/dev/null || fail "the entry's program does not run"
ui_has_state "Open tocka when I log in" checked --role "check box" || fail "the login check box is not ticked"
ui_click "Open tocka when I log in" --role "check box"
wait_for 5 test ! -e "$entry" || fail "unticking \"Open tocka when I log in\" left $entry"
pass "the login toggle writes a valid autostart entry that runs this tocka, and removes it"

screenshot "$E2E_ROOT/general.png"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
