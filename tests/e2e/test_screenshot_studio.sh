#!/usr/bin/env bash
# The screenshot studio as a person uses it: a window of known colours on screen, the area hot key
# (stored as Ctrl+Alt+A), a dimmed overlay with its hint, a 400 × 300 drag: the editor
# "Screenshot — 400 × 300" comes to the front and Ctrl+S writes "tocka Screenshot <date> at
# <time>.png" equal to the screen there (no dimming, no pointer, no release ripple). Escape and a
# 3 × 200 drag give nothing. Marks drawn with the tool letters are saved, the text undone with
# Ctrl+Z; dragged onto another app (tocka_test_drop_target) the drop is a PNG's file URL; the JPEG
# web preset writes a .jpg; Ctrl+C offers image/png; closing with marks asks, and closing removes
# the drag folder. After all that, the tray's "Capture Full Screen" works and the next area
# overlay still ends on Escape.
# shellcheck source=tests/e2e/lib.sh disable=SC2119
source "$(dirname "$0")/lib.sh"

command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"
command -v display >/dev/null || fail "ImageMagick's display is missing (scripts/setup-deps installs it)"

# Ctrl+Alt+A: the Mac key code of A (0), control 4096 + option 2048.
defaults_set tool.screenshot-studio '{"json": {"areaHotKey": {"keyCode": 0, "modifiers": 6144, "display": "Ctrl+Alt+A"}}}'
folder="$HOME/Pictures/tocka Screenshots"

# Four known colours, 500 × 400.
pattern_window

a11y_enable
start_tocka
wait_hot_key a

editor_count() { xdotool search --onlyvisible --name '^Screenshot — ' 2>/dev/null | wc -l; }
editor_named() { xdotool search --onlyvisible --name "^Screenshot — $1\$" 2>/dev/null | head -1; }
# Saved pictures only: a save in progress is a hidden temporary file beside them.
saved_count() { find "$folder" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l; }
saved_count_is() { [ "$(saved_count)" = "$1" ]; }
editor_count_is() { [ "$(editor_count)" = "$1" ]; }
# (Polled: a search that meets a window being destroyed, such as a sheet just closed, fails.)
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
newest_saved() { ls -t "$folder"/* 2>/dev/null | head -1; }
overlay_hint="Drag to capture an area · Esc to cancel"

# The pattern's top-left corner on screen; the area starts 150 px right and 100 px down of it.
read -r px py < <(xwininfo -id "$pattern" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}')
ax=$((px + 150)) ay=$((py + 100))
reference="$E2E_ROOT/before.png"
pointer_to 20 20
screenshot "$reference"
convert "$reference" -crop "400x300+$ax+$ay" +repage "$E2E_ROOT/expected.png" || fail "could not crop the reference"

# ---------------------------------------------------------------- Escape and a thin drag: nothing
pointer_to "$ax" "$ay"
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" --state focused || fail "Ctrl+Alt+A showed no overlay named with its hint"
xdotool key Escape
ui_gone "$overlay_hint" || fail "Escape left the overlay up"
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" --state focused || fail "the second Ctrl+Alt+A showed no overlay"
xdotool mousedown 1 mousemove --sync $((ax + 3)) $((ay + 100)) mousemove --sync $((ax + 3)) $((ay + 200)) mouseup 1
ui_gone "$overlay_hint" || fail "the thin drag left the overlay up"
[ "$(editor_count)" = 0 ] || fail "Escape or a 3 × 200 drag opened an editor"
pass "Escape and a 3 × 200 drag ended the overlay without an editor"

# ---------------------------------------------------------------- the area: dimmed, then saved
pointer_to "$ax" "$ay"
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" || fail "Ctrl+Alt+A showed no overlay"
dimmed="$E2E_ROOT/dimmed.png"
screenshot "$dimmed"
[ "$(pixel_hex "$dimmed" $((px + 20)) $((py + 20)))" != "3366CC" ] || fail "the overlay does not dim the screen"
xdotool mousedown 1 mousemove --sync $((ax + 200)) $((ay + 150)) mousemove --sync $((ax + 400)) $((ay + 300))
ui_wait "400 × 300" || fail "the overlay did not name the 400 × 300 selection"
xdotool mouseup 1
wait_for 20 editor_named "400 × 300" || fail "no editor \"Screenshot — 400 × 300\" opened"
editor=$(editor_named "400 × 300")
wait_for 10 active_is "$editor" || fail "the editor did not come to the front"
ui_wait "Screenshot canvas" --state focused || fail "the editor's canvas did not take the keyboard"
xdotool key ctrl+s
wait_for 20 saved_count_is 1 || fail "Ctrl+S wrote no file into $folder"
saved=$(newest_saved)
[[ "$(basename "$saved")" =~ ^tocka\ Screenshot\ [0-9]{4}-[0-9]{2}-[0-9]{2}\ at\ [0-9]{2}\.[0-9]{2}\.[0-9]{2}\.png$ ]] ||
  fail "the file is named '$(basename "$saved")'"
[ "$(png_size "$saved")" = 400x300 ] || fail "the saved picture is $(png_size "$saved")"
differing=$(compare -metric AE "$saved" "$E2E_ROOT/expected.png" null: 2>&1)
[ "$differing" = 0 ] || fail "the saved picture differs from the screen in $differing pixels"
pass "a 400 × 300 drag opened \"Screenshot — 400 × 300\" and Ctrl+S saved exactly the screen there"

# ---------------------------------------------------------------- marks, undo, save
read -r ex ey < <(ui_find "Screenshot canvas" | awk '{print $1, $2}')
[ -n "$ex" ] || fail "the editor's canvas is not found"
# The canvas shows the capture at its size (it fits): image pixel (x, y) is at (ex + x, ey + y).
xdotool mousemove --sync $((ex + 20)) $((ey + 20))
xdotool key r
xdotool mousedown 1 mousemove --sync $((ex + 80)) $((ey + 60)) mousemove --sync $((ex + 140)) $((ey + 100)) mouseup 1
xdotool key n
xdotool mousemove --sync $((ex + 200)) $((ey + 40)) click 1
xdotool mousemove --sync $((ex + 260)) $((ey + 40)) click 1
# The blur over the edge between green and white.
xdotool key b
xdotool mousemove --sync $((ex + 60)) $((ey + 150))
xdotool mousedown 1 mousemove --sync $((ex + 100)) $((ey + 200)) mousemove --sync $((ex + 140)) $((ey + 250)) mouseup 1
xdotool key t
xdotool mousemove --sync $((ex + 250)) $((ey + 150)) click 1
ui_wait "Text mark" || fail "the text tool opened no text field"
xdotool type "Hi"
xdotool key Return
ui_gone "Text mark" || fail "Return left the text field open"
xdotool key ctrl+z
xdotool key ctrl+s
wait_for 20 saved_count_is 2 || fail "the second Ctrl+S wrote no file"
marked=$(newest_saved)
box=$(pixel_hex "$marked" 20 40)
[ "$box" = FF5A1F ] || fail "the box's left edge is $box, not the orange #FF5A1F"
# Inside each disc, above its number.
for disc in "200 31" "260 31"; do
  read -r dx dy <<<"$disc"
  [ "$(pixel_hex "$marked" "$dx" "$dy")" = FF5A1F ] || fail "no orange step disc at $disc"
done
[ "$(pixel_hex "$marked" 98 200)" != "$(pixel_hex "$E2E_ROOT/expected.png" 98 200)" ] || fail "the blur changed nothing"
convert "$marked" -crop 120x60+240+120 +repage "$E2E_ROOT/text-area.png"
convert "$E2E_ROOT/expected.png" -crop 120x60+240+120 +repage "$E2E_ROOT/text-area-before.png"
differing=$(compare -metric AE "$E2E_ROOT/text-area.png" "$E2E_ROOT/text-area-before.png" null: 2>&1)
[ "$differing" = 0 ] || fail "the undone text left $differing pixels in the picture"
pass "r, n twice, b, t and \"Hi\", Ctrl+Z, Ctrl+S: the box, discs 1 and 2 and the blur are saved, the text is not"

# Escape closes the editor, but first lets go of a selected mark ("Delete" enabled): one Escape
# for that, waited for, then the one that closes (two blind Escapes would answer the sheet with
# the second when the first already closed).
escape_to_close() {
  if ui_has_state "Delete" enabled; then
    press_keys_in "$editor" Escape
    delete_disabled() { ! ui_has_state "Delete" enabled; }
    wait_for 10 delete_disabled || fail "Escape did not let go of the selected mark"
  fi
  press_keys_in "$editor" Escape
}

# ---------------------------------------------------------------- dragged out into another app
# Another program that takes drops, moved to the screen's bottom-left corner, clear of the editor.
drops="$E2E_ROOT/drops.txt"
QT_QPA_PLATFORM=xcb "${TOCKA_BUILD_DIR:?}/bin/tocka_test_drop_target" --log "$drops" >"$E2E_LOG_DIR/drop-target.log" 2>&1 &
_e2e_started_pids+=("$!")
target=""
find_drop_target() { target=$(xdotool search --onlyvisible --name '^tocka-drop-target$' | head -1) && [ -n "$target" ]; }
wait_for 20 find_drop_target || fail "the drop target did not show"
screen_height=$(xdotool getdisplaygeometry | awk '{print $2}')
xdotool windowmove --sync "$target" 10 $((screen_height - 200))
# Its centre, once the window manager has put it there.
tx="" ty=""
target_placed() {
  read -r tx ty < <(xwininfo -id "$target" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x + int(w / 2), y + int(h / 2)}')
  [ -n "$ty" ] && [ "$ty" -gt $((screen_height / 2)) ]
}
wait_for 10 target_placed || fail "the drop target did not move to the bottom-left corner"
read -r hx hy hw hh < <(ui_find "Drag" --role "push button")
[ -n "$hx" ] || fail "the editor has no Drag handle"
hx=$((hx + hw / 2)) hy=$((hy + hh / 2))
# Presses the Drag handle and carries the pointer in steps onto the drop target, until the target
# says the drag is over it; the button stays down.
drag_onto_target() {
  rm -f "$drops.over"
  pointer_to "$hx" "$hy"
  xdotool mousedown 1
  local step
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --sync $((hx + (tx - hx) * step / 8)) $((hy + (ty - hy) * step / 8))
  done
  # One point right, then back: each motion is a new position for the target to answer.
  nudge_over_target() { xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0; [ -e "$drops.over" ]; }
  wait_for 20 nudge_over_target
}
drag_onto_target || fail "dragging from the Drag handle never reached the drop target"
xdotool mousemove_relative -- 1 0 mouseup 1
dropped() { [ -e "$drops" ]; }
wait_for 20 dropped || fail "the drop target received no drop"
grep -qx "format image/png" "$drops" || fail "the drop offered no image/png: $(tr '\n' ' ' <"$drops")"
url=$(sed -n 's/^url //p' "$drops")
[[ "$url" == file:///*.png ]] || fail "the drop carried '$url', not one PNG's file URL"
dragged=$("$E2E_PYTHON" -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$url")
[ -f "$dragged" ] || fail "the dropped URL names no file: $dragged"
[ "$(head -c 8 "$dragged" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the dropped file is no PNG"
differing=$(compare -metric AE "$dragged" "$marked" null: 2>&1)
[ "$differing" = 0 ] || fail "the dropped PNG differs from the saved marks in $differing pixels"
drag_folder=$(dirname "$dragged")
[ "$(stat -c %a "$drag_folder")" = 700 ] || fail "the drag folder is $(stat -c %a "$drag_folder"), not 0700"
pass "dragging the Drag handle onto another app dropped the file URL of a PNG of the marked capture"

# The editor ends its drag only when the target's "finished" reaches it, which may come after the
# drop was written down: until then its drag swallows the keys and clicks. It listens again once
# a new step can be placed (and is selected: "Delete" is enabled).
step_placed() {
  xdotool key n mousemove --sync $((ex + 320)) $((ey + 40)) click 1
  wait_for 3 ui_has_state "Delete" enabled
}
wait_for 30 step_placed || fail "the editor took no new step after the drop"
wait_for 10 active_is "$editor" || xdotool windowactivate --sync "$editor"
wait_for 10 active_is "$editor" || fail "the editor did not keep the focus after the drop"

# ---------------------------------------------------------------- JPEG preset and Ctrl+C
stored_preset() { defaults_get tool.screenshot-studio 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin).get("exportPreset", ""))'; }
preset_is() { [ "$(stored_preset)" = "$1" ]; }
# Keys pressed before the menu shows go to the canvas (seen on a busy machine): tried again.
choose_web_preset() {
  ui_click "Export format" || fail "no export format button"
  press_keys Up Return
  wait_for 5 preset_is jpeg-web
}
wait_for 40 choose_web_preset || fail "the preset stored is '$(stored_preset)'"
xdotool key ctrl+s
wait_for 20 saved_count_is 3 || fail "the Ctrl+S after choosing JPEG wrote no file"
jpeg=$(newest_saved)
[[ "$jpeg" == *.jpg ]] || fail "the JPEG preset wrote '$(basename "$jpeg")'"
pass "choosing \"JPEG, 1x, 75% (web)\" stored jpeg-web and the next Save wrote a .jpg"
xdotool key ctrl+c
wait_for 10 clipboard_is_png_only || fail "Ctrl+C offers '$(clipboard_types)'"
xclip -selection clipboard -t image/png -o >"$E2E_ROOT/copied.png" 2>/dev/null
[ "$(png_size "$E2E_ROOT/copied.png")" = 400x300 ] || fail "the copied PNG is $(png_size "$E2E_ROOT/copied.png")"
[ "$(pixel_hex "$E2E_ROOT/copied.png" 200 31)" = FF5A1F ] || fail "the copied PNG lacks the marks"
pass "Ctrl+C put the marked picture on the clipboard as image/png"

# ---------------------------------------------------------------- closing with marks asks
xdotool key n
xdotool mousemove --sync $((ex + 300)) $((ey + 60)) click 1
escape_to_close
ui_wait "Close Without Saving" || fail "closing with unsaved marks asked nothing"
ui_click "Cancel" || fail "the sheet has no Cancel"
ui_gone "Close Without Saving" || fail "Cancel left the sheet up"
wait_for 10 editor_named "400 × 300" || fail "Cancel closed the editor"
press_keys_in "$editor" Escape
ui_wait "Close Without Saving" || fail "the second close asked nothing"
ui_click "Close Without Saving"
wait_for 10 editor_count_is 0 || fail "\"Close Without Saving\" left the editor open"
pass "closing with marks asked; Cancel kept the editor, \"Close Without Saving\" closed it"
drag_folder_gone() { [ ! -e "$drag_folder" ]; }
wait_for 10 drag_folder_gone || fail "closing the editor left its drag folder $drag_folder"
pass "closing the editor removed its drag folder"

# ---------------------------------------------------------------- the tray after an editor session
tray_menu_keys Up Up Up Right $(more_tools_downs "Capture Full Screen") Return
wait_for 20 editor_named "1280 × 800" || fail "after the editor sessions the tray's \"Capture Full Screen\" opened no editor"
whole=$(editor_named "1280 × 800")
ui_wait "Screenshot canvas" --state focused || fail "the full-screen editor's canvas did not take the keyboard"
press_keys_in "$whole" Escape
wait_for 10 editor_count_is 0 || fail "Escape left the unmarked full-screen editor open"
pointer_to "$ax" "$ay"
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" --state focused || fail "after the tray capture Ctrl+Alt+A showed no focused overlay"
xdotool key Escape
ui_gone "$overlay_hint" || fail "after the tray capture Escape left the area overlay up"
editor_count_is 0 || fail "Escape over the area overlay opened an editor"
pass "after the editor sessions the tray captured the screen, and the next area overlay ended on Escape"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
