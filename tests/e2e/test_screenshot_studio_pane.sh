#!/usr/bin/env bash
# The screenshot studio's settings pane and what its settings do, as a person uses them:
# - the area hot key recorded in the pane (Ctrl+Alt+A) is stored and opens the area overlay;
# - "Copy every capture to the clipboard" switched on is stored; "Show" asks the file manager
#   (a stand-in on the session bus) to show the save folder;
# - "Capture now" for the full screen hides the settings window first: the capture, on the
#   clipboard at once, is the screen as it was without it;
# - an area drag cancelled with Escape while the button is still down: no editor, nothing saved,
#   the clipboard keeps what another program put there;
# - a 400 × 300 drag: the raw capture is on the clipboard as image/png, pixel for pixel the
#   screen there, before anything is drawn on it.
# shellcheck source=tests/e2e/lib.sh disable=SC2119
source "$(dirname "$0")/lib.sh"

command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"
command -v display >/dev/null || fail "ImageMagick's display is missing (scripts/setup-deps installs it)"
folder="$HOME/Pictures/tocka Screenshots"

# Four known colours, 500 × 400, to capture.
pattern_window

file_manager_start
a11y_enable
start_tocka

studio_field() {
  defaults_get tool.screenshot-studio 2>/dev/null |
    "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get(sys.argv[1]), sort_keys=True))' "$1"
}
studio_field_is() { [ "$(studio_field "$1")" = "$2" ]; }
editor_count() { xdotool search --onlyvisible --name '^Screenshot — ' 2>/dev/null | wc -l; }
editor_count_is() { [ "$(editor_count)" = "$1" ]; }
editor_named() { xdotool search --onlyvisible --name "^Screenshot — $1\$" 2>/dev/null | head -1; }
saved_count() { find "$folder" -maxdepth 1 -type f 2>/dev/null | wc -l; }
settings_hidden() { ! settings_window >/dev/null; }
overlay_hint="Drag to capture an area · Esc to cancel"
# Drags are made in screen pixels; the overlay and the editor name sizes in points.
points() { awk -v v="$1" -v s="${E2E_SCALE:-1}" 'BEGIN { printf "%d", v / s }'; }
screen_size=$(xdotool getdisplaygeometry | tr ' ' x)
# Another program's text on the clipboard (xclip serves it until something else takes it).
clipboard_text() { xclip -selection clipboard -o 2>/dev/null; }
own_clipboard_text() {
  printf '%s' "$1" | xclip -selection clipboard -i 2>>"$E2E_LOG_DIR/xclip.log"
  clip_is() { [ "$(clipboard_text)" = "$1" ]; }
  wait_for 10 clip_is "$1" || fail "xclip did not take the clipboard"
}
# Reads the clipboard's image/png into FILE once it is a picture of SIZE (WxH).
clipboard_png_is() {
  clipboard_is_png_only || return 1
  xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null
  [ "$(png_size "$1")" = "$2" ]
}

# The screen as it is before the settings open (the pointer parked in a corner).
pointer_to 1270 790
reference="$E2E_ROOT/before.png"
screenshot "$reference"

# ---------------------------------------------------------------- the pane
open_tool_pane "Screenshot Studio"
ui_wait "Capture now: Capture Full Screen" --role "push button" >/dev/null || fail "the pane shows no \"Capture now\" for the full screen"
for name in "Capture Area" "Capture Window" "Capture Full Screen"; do
  ui_find "$name" --role "push button" --within "tocka Settings" --timeout 5 >/dev/null ||
    fail "the pane has no hot key field named \"$name\""
done
for name in "Choose…" "Show" "Copy every capture to the clipboard" "Export format"; do
  ui_find "$name" --within "tocka Settings" --timeout 5 >/dev/null || fail "the pane has no control named \"$name\""
done
# The folder is read out as it shows, the home folder as "~".
ui_find "~/Pictures/tocka Screenshots" --role label --within "tocka Settings" --timeout 5 >/dev/null ||
  fail "the pane does not show the save folder ~/Pictures/tocka Screenshots"
screenshot "$E2E_LOG_DIR/screenshot-studio-pane.png"

ui_click "Capture Area" --role "push button" --within "tocka Settings" || fail "could not click the area's hot key field"
ui_wait "Press keys…" --within "tocka Settings" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+alt+a
area_key_stored() { studio_field_is areaHotKey '{"display": "Ctrl+Alt+A", "keyCode": 0, "modifiers": 6144}'; }
wait_for 10 area_key_stored || fail "recording Ctrl+Alt+A stored areaHotKey $(studio_field areaHotKey)"
pass "the area's hot key field records Ctrl+Alt+A into tool.screenshot-studio"

studio_field_is copyOnCapture false || fail "copyOnCapture starts as $(studio_field copyOnCapture)"
scroll_into_view "Copy every capture to the clipboard" --within "tocka Settings"
ui_click "Copy every capture to the clipboard" --within "tocka Settings" || fail "could not click the copy switch"
wait_for 10 studio_field_is copyOnCapture true || fail "switching copy-on-capture on stored $(studio_field copyOnCapture)"
ui_has_state "Copy every capture to the clipboard" checked --within "tocka Settings" ||
  fail "the copy switch does not read as on"
pass "\"Copy every capture to the clipboard\" switched on is stored"

ui_click "Show" --role "push button" --within "tocka Settings" || fail "could not click \"Show\""
shown_folder() { file_manager_calls | grep -qxF "ShowFolders	file://$HOME/Pictures/tocka%20Screenshots"; }
wait_for 15 shown_folder || fail "\"Show\" did not reach the file manager: $(file_manager_calls)"
[ -d "$folder" ] || fail "\"Show\" did not make the save folder"
pass "\"Show\" asked the file manager to show ~/Pictures/tocka Screenshots"

# ---------------------------------------------------------------- Capture now, copied at once
scroll_into_view "Capture now: Capture Full Screen" --role "push button" --within "tocka Settings"
ui_click "Capture now: Capture Full Screen" --role "push button" --within "tocka Settings" ||
  fail "could not click \"Capture now\" for the full screen"
wait_for 20 editor_named "1280 × 800" || fail "\"Capture now\" opened no \"Screenshot — 1280 × 800\""
settings_hidden || fail "the settings window is still shown after \"Capture now\""
whole="$E2E_ROOT/whole.png"
wait_for 10 clipboard_png_is "$whole" "$screen_size" ||
  fail "with copy-on-capture the clipboard offers '$(clipboard_types)' after the full-screen capture"
# The capture is the screen without the settings window: the same as before it opened but for
# the pointer's few pixels (the settings window alone would be some 300,000).
differing=$(compare -metric AE -fuzz 2% "$whole" "$reference" null: 2>&1)
[[ "$differing" =~ ^[0-9]+$ ]] || fail "could not compare the capture with the screen: $differing"
[ "$differing" -lt 1000 ] || fail "the full-screen capture differs from the screen without settings in $differing pixels"
editor=$(editor_named "1280 × 800")
ui_wait "Screenshot canvas" --state focused || fail "the full-screen editor's canvas did not take the keyboard"
press_keys_in "$editor" Escape
wait_for 10 editor_count_is 0 || fail "Escape left the unmarked editor open"
[ "$(saved_count)" = 0 ] || fail "closing an unmarked editor saved something"
pass "\"Capture now\" hid the settings first; its capture was on the clipboard as image/png at once"

# ---------------------------------------------------------------- an area drag cancelled with Escape
read -r px py < <(xwininfo -id "$pattern" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}')
# On whole points (the overlay selects in points): at 2× a drag from an odd screen pixel would
# start one pixel off.
on_points() { awk -v v="$1" -v s="${E2E_SCALE:-1}" 'BEGIN { printf "%d", int(v / s) * s }'; }
ax=$(on_points $((px + 150))) ay=$(on_points $((py + 100)))
own_clipboard_text "kept"
pointer_to "$ax" "$ay"
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" --state focused || fail "the recorded Ctrl+Alt+A showed no overlay"
xdotool mousedown 1 mousemove --sync $((ax + 100)) $((ay + 75)) mousemove --sync $((ax + 200)) $((ay + 150))
dragged="$(points 200) × $(points 150)"
ui_wait "$dragged" || fail "the overlay did not name the selection being dragged \"$dragged\""
xdotool key Escape
ui_gone "$dragged" || fail "Escape in the middle of a drag left the overlay up"
xdotool mouseup 1
# Nothing may follow: a capture would open its editor and copy within moments.
wait_for 3 eval '[ "$(editor_count)" != 0 ]' && fail "the cancelled drag opened an editor"
[ "$(saved_count)" = 0 ] || fail "the cancelled drag saved something"
[ "$(clipboard_text)" = kept ] || fail "the cancelled drag changed the clipboard (now '$(clipboard_types)')"
pass "an area drag cancelled with Escape opened nothing, saved nothing and left the clipboard alone"

# ---------------------------------------------------------------- a capture copied as it is
convert "$reference" -crop "400x300+$ax+$ay" +repage "$E2E_ROOT/expected.png" || fail "could not crop the reference"
pointer_to "$ax" "$ay"
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" --state focused || fail "Ctrl+Alt+A showed no overlay the second time"
xdotool mousedown 1 mousemove --sync $((ax + 200)) $((ay + 150)) mousemove --sync $((ax + 400)) $((ay + 300))
area="$(points 400) × $(points 300)"
ui_wait "$area" || fail "the overlay did not name the selection \"$area\""
xdotool mouseup 1
wait_for 20 editor_named "$area" || fail "no editor \"Screenshot — $area\" opened"
copied="$E2E_ROOT/copied.png"
wait_for 10 clipboard_png_is "$copied" 400x300 || fail "with copy-on-capture the clipboard offers '$(clipboard_types)'"
differing=$(compare -metric AE "$copied" "$E2E_ROOT/expected.png" null: 2>&1)
[ "$differing" = 0 ] || fail "the copied capture differs from the screen in $differing pixels"
# The area starts about 150 right and 100 down of the pattern's corner: its quarters meet near
# (100, 100).
[ "$(pixel_hex "$copied" 50 50)" = 3366CC ] && [ "$(pixel_hex "$copied" 150 50)" = FF8001 ] &&
  [ "$(pixel_hex "$copied" 50 150)" = 19C39C ] && [ "$(pixel_hex "$copied" 150 150)" = FFFFFF ] ||
  fail "the copied capture is not the pattern's four colours"
editor=$(editor_named "$area")
press_keys_in "$editor" Escape
wait_for 10 editor_count_is 0 || fail "Escape left the unmarked editor open"
pass "with copy-on-capture a 400 × 300 capture was on the clipboard as image/png, pixel for pixel the screen"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
