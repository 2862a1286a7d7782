#!/usr/bin/env bash
# The settings window over AT-SPI, as the pane tests drive it: with accessibility switched on,
# a second plain launch opens the window; its sidebar lists "General" and "Sounds" as rows; a
# real click on "Sounds" selects that row (and no longer "General"), and keyboard focus stays
# in the window. A screenshot of the result is kept with the logs.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

a11y_enable
start_tocka
open_settings
window=$(settings_window) || fail "no settings window"

ui_wait "tocka Settings" || fail "the settings window does not show over AT-SPI"
row_role=$(sidebar_row_role General) || fail "no sidebar row \"General\" over AT-SPI"
read -r gx gy gw gh < <(ui_find General --role "$row_role" --within "tocka Settings")
# The row is inside the window: AT-SPI's places are the screen's.
read -r bx by bw bh < <(xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x = $4}
  /Absolute upper-left Y:/ {y = $4} /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}')
if [ "$gx" -lt "$bx" ] || [ "$gy" -lt "$by" ] || [ $((gx + gw)) -gt $((bx + bw)) ] || [ $((gy + gh)) -gt $((by + bh)) ]; then
  fail "the row \"General\" at $gx,$gy ${gw}x$gh lies outside the window at $bx,$by ${bw}x$bh"
fi
# The sidebar itself: the list (table, tree) that holds the row.
rows=$(ui_children General --role "$row_role" --within "tocka Settings" --parent --child-role "$row_role")
grep -qx General <<<"$rows" || fail "the sidebar's rows lack General: $(tr '\n' '|' <<<"$rows")"
grep -qx Sounds <<<"$rows" ||
  fail "the sidebar's rows lack Sounds: $(tr '\n' '|' <<<"$rows")"
pass "the settings window's sidebar shows the rows General and Sounds (role $row_role) inside the window"

ui_click Sounds --role "$row_role" --within "tocka Settings" || fail "could not click the row \"Sounds\""
ui_wait Sounds --role "$row_role" --state selected --timeout 10 ||
  fail "the clicked row \"Sounds\" is not selected: $(ui_states Sounds --role "$row_role")"
ui_has_state General selected --role "$row_role" && fail "\"General\" stays selected beside \"Sounds\""
ui_has_state Sounds focused --role "$row_role" || fail "the clicked row has no keyboard focus: $(ui_states Sounds --role "$row_role")"
pass "a click on the row \"Sounds\" selects it and only it"

screenshot "$E2E_LOG_DIR/settings-sounds.png" || fail "no screenshot"
[ -s "$E2E_LOG_DIR/settings-sounds.png" ] || fail "the screenshot is empty"

close_settings
ui_gone Sounds --role "$row_role" --timeout 10 || fail "the rows still show over AT-SPI after the window closed"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
pass "the window closes; tocka ends cleanly"
