#!/usr/bin/env bash
# The Haptics pane in a session without any force-feedback device: the orange line says no
# device was found and "Try it" is not enabled, while the master switch stays usable; the
# gesture controls are greyed out (not hidden) until haptics are switched on.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

not_found="No force-feedback device found. Haptics need a touchpad, mouse or other input device that can vibrate, and permission to use it."

prefs_field() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get(sys.argv[1])))' "$1"
}
prefs_field_is() { [ "$(prefs_field "$1")" = "$2" ]; }

a11y_enable
start_tocka
open_settings
ui_click "Haptics" --within Sidebar || fail "no Haptics row in the sidebar"

read -r x y w h < <(ui_find "$not_found" --role label)
[ -n "$h" ] || fail "the pane does not say that no device was found"
screenshot "$E2E_ROOT/haptics.png"
# The line is orange: its text pixels blend from the card towards the brand orange.
read -r count _ < <(color_scan "$E2E_ROOT/haptics.png" $((x + w / 2)) $((y + h / 2)) $((h / 2)) '#FF5A1F' --min-alpha 0.5)
[ "${count:-0}" -ge 10 ] || fail "the line saying no device was found is not orange (${count:-0} orange pixels)"
pass "without a device the pane says so in orange ($count orange pixels)"

ui_wait "Try it" --role "push button" --state '!enabled' --timeout 5 || fail "\"Try it\" is enabled without a device"
ui_wait "Haptic feedback on the trackpad" --role "check box" --state enabled --state '!checked' ||
  fail "the master switch is not usable"
ui_wait "Scroll notches" --role "check box" --state '!enabled' --timeout 5 || fail "\"Scroll notches\" is not greyed out with haptics off"
pass "\"Try it\" is disabled; the gestures are greyed out, the master switch is usable"

ui_click "Haptic feedback on the trackpad" --role "check box" || fail "could not click the master switch"
wait_for 5 prefs_field_is hapticsEnabled true || fail "ticking the master switch stored hapticsEnabled $(prefs_field hapticsEnabled)"
ui_wait "Scroll notches" --role "check box" --state enabled --state checked --timeout 5 ||
  fail "\"Scroll notches\" did not become usable (keeping its value) with haptics on"
ui_wait "Try it" --role "push button" --state '!enabled' --timeout 5 || fail "\"Try it\" became enabled without a device"
ui_has_state "$not_found" showing --role label || fail "the no-device line went away"
pass "switching haptics on stores it and frees the gestures; \"Try it\" stays disabled without a device"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
