#!/usr/bin/env bash
# The Pet pane as a user meets it: the toggle shows and hides the desktop companion; the Thock
# card stores "thock", relabels the pane and changes the companion on the desktop; "Dizzy" plays
# in the preview and returns to idle; "Move Thock back to the corner" puts a dragged pet back at
# {1045, 24}.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

prefs_field() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get(sys.argv[1])))' "$1"
}
prefs_field_is() { [ "$(prefs_field "$1")" = "$2" ]; }
pet_window() { xdotool search --name '^tocka companion$' 2>/dev/null | head -1; }
_pet_shown() { local w; w=$(pet_window); [ -n "$w" ] && xwininfo -id "$w" | grep -q IsViewable; }
_pet_hidden() { ! _pet_shown; }
_origin_is() { [ "$(defaults_get pet.origin)" = "$1" ]; }

a11y_enable
start_tocka
open_settings
ui_click "Pet" --within Sidebar || fail "no Pet row in the sidebar"
ui_wait "Move Zib back to the corner" --role "push button" --state '!enabled' --timeout 10 ||
  fail "the move button does not name Zib or is usable with the pet off"
ui_click "Keep a companion on my desktop" --role "check box" || fail "no pet toggle"
wait_for 10 _pet_shown || fail "ticking the toggle showed no pet"
wait_for 5 prefs_field_is petEnabled true || fail "petEnabled was not stored"
pass "the toggle shows the pet"

ui_click "Thock: A keycap who counts today’s clicks." || fail "no Thock card"
wait_for 5 prefs_field_is petCompanion '"thock"' || fail "the Thock card stored $(prefs_field petCompanion)"
ui_wait "Thock’s settings" --timeout 5 >/dev/null || fail "the settings card was not relabelled"
ui_wait "Thock · Today’s count" --timeout 5 >/dev/null || fail "the description does not name Thock"
ui_wait "Keep Thock above other windows" --role "check box" --timeout 5 >/dev/null || fail "the keep-above toggle does not name Thock"
ui_wait "Thock, the tocka companion, idle" --timeout 10 >/dev/null || fail "the pet did not become Thock"
pass "the Thock card stores thock, relabels the pane and changes the pet"

scroll_into_view "Dizzy" --role "push button"
ui_click "Dizzy" --role "push button" || fail "no Dizzy button"
ui_wait "Thock, the tocka companion, dizzy" --within "tocka Settings" --timeout 5 >/dev/null ||
  fail "Dizzy did not play in the preview"
ui_wait "Thock, the tocka companion, idle" --within "tocka Settings" --timeout 10 >/dev/null ||
  fail "the preview did not return to idle"
pass "Dizzy plays in the preview, then idle"

w=$(pet_window)
xdotool windowmove "$w" 200 200
_moved_away() { ! _origin_is "{1045, 24}"; }
wait_for 5 _moved_away || fail "moving the pet did not change pet.origin ($(defaults_get pet.origin))"
scroll_into_view "Move Thock back to the corner" --role "push button"
ui_click "Move Thock back to the corner" --role "push button" || fail "no move button"
wait_for 5 _origin_is "{1045, 24}" || fail "the move button left pet.origin at $(defaults_get pet.origin)"
pass "Move Thock back to the corner restores {1045, 24}"

# Back to the top of the pane: another pane, then this one again.
ui_click "General" --within Sidebar || fail "no General row in the sidebar"
ui_click "Pet" --within Sidebar || fail "no Pet row in the sidebar"
ui_click "Keep a companion on my desktop" --role "check box" || fail "no pet toggle"
wait_for 10 _pet_hidden || fail "unticking the toggle left the pet"
pass "the toggle hides the pet"
stop_tocka
