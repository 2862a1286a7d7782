#!/usr/bin/env bash
# The Click Shortcuts pane's rhythm pad, with real clicks: three right clicks 0.25 s apart on
# the pad, with "Turn tocka on or off" as the action, add the row "Right click ×3 within 700 ms"
# and store the shortcut; three quick right clicks on the desktop then switch tocka off; the
# same rhythm recorded again shows the duplicate hint and stores nothing more.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

win="tocka Settings"
row="Right click ×3 within 700 ms"

# The stored shortcuts as "button count windowMs action enabled" lines.
stored_shortcuts() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c '
import json, sys
for s in json.load(sys.stdin).get("shortcuts", []):
    print(s.get("button"), s.get("count"), s.get("windowMs"), s.get("action"), json.dumps(s.get("enabled")))'
}
shortcut_count_is() { [ "$(stored_shortcuts | wc -l)" = "$1" ]; }
stored_enabled() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get("enabled")))'
}
enabled_is() { [ "$(stored_enabled)" = "$1" ]; }
hint_shows() { ui_tree 2>/dev/null | grep -F "You already have a shortcut for right click" >/dev/null; }

# Three right clicks 0.25 s apart at the pad's centre.
tap_pad() {
  local x y w h
  read -r x y w h < <(ui_find "$pad_name" --within "$win" --in-view) || fail "no rhythm pad showing \"$pad_name\""
  xsend clicks $((x + w / 2)) $((y + h / 2)) 3 --interval 0.25 --button 3 --log "$E2E_ROOT/pad-taps.log" ||
    fail "could not send the right clicks"
}

prefs_set '{"enabled": true, "shortcuts": []}'
xsetroot -solid black
a11y_enable
start_tocka
open_settings
role=$(sidebar_row_role "Click Shortcuts") || fail "no \"Click Shortcuts\" row in the sidebar"
ui_click "Click Shortcuts" --role "$role" --within Sidebar || fail "could not click \"Click Shortcuts\""
ui_wait "Turn tocka on or off" --within "$win" >/dev/null || fail "the action picker does not read \"Turn tocka on or off\""
pad_name="Click here with the rhythm you want, for example three quick right-clicks."
ui_wait "$pad_name" --within "$win" >/dev/null || fail "no rhythm pad"

# ---------------------------------------------------------------- recording
tap_pad
ui_wait "$row" --within "$win" >/dev/null || fail "recording three right clicks added no row \"$row\""
wait_for 5 shortcut_count_is 1 || fail "prefs.v1 holds $(stored_shortcuts | wc -l) shortcuts after one recording"
read -r button count window action enabled < <(stored_shortcuts)
[ "$button/$count/$window/$enabled" = "right/3/700/true" ] ||
  fail "the stored shortcut is $button ×$count within $window ms, enabled $enabled"
[ -n "$action" ] || fail "the stored shortcut has no action"
pass "three right clicks on the pad add \"$row\" and store it (action $action)"

# ---------------------------------------------------------------- it fires on the desktop
close_settings
click_at 1100 700 3
xdotool click --repeat 2 --delay 120 3
wait_for 5 enabled_is false || fail "three quick right clicks on the desktop left enabled $(stored_enabled)"
press_keys Escape # the window manager's desktop menu
pass "three quick right clicks on the desktop switch tocka off"

# ---------------------------------------------------------------- the same rhythm again
open_settings
ui_click "Click Shortcuts" --role "$role" --within Sidebar || fail "could not click \"Click Shortcuts\" again"
ui_wait "$row" --within "$win" >/dev/null || fail "the row \"$row\" is not listed after reopening"
tap_pad
wait_for 10 hint_shows || fail "recording the same rhythm again shows no duplicate hint"
shortcut_count_is 1 || fail "recording a duplicate stored a second shortcut: $(stored_shortcuts)"
pass "recording the same rhythm again shows the duplicate hint and stores nothing"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
