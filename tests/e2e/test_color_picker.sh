#!/usr/bin/env bash
# The colour picker as a person uses it: a window of known colours on screen, the pick hot key
# (stored as Ctrl+Alt+C), the loupe beside the pointer, a click on a known pixel: the clipboard
# holds its hex text and the pick tops the stored history. Escape during a pick leaves the
# clipboard as it was. With the CSS form stored, a pick copies "rgb(…)".
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"
command -v display >/dev/null || fail "ImageMagick's display is missing (scripts/setup-deps installs it)"

# Ctrl+Alt+C: the Mac key code of C (8), control 4096 + option 2048.
defaults_set tool.color-picker '{"json": {"hotKey": {"keyCode": 8, "modifiers": 6144, "display": "Ctrl+Alt+C"}, "format": "hex", "history": [], "palettes": []}}'

clipboard_text() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(clipboard_text)" = "$1" ]; }
set_clipboard() { printf '%s' "$1" | xclip -selection clipboard -i 2>>"$E2E_LOG_DIR/xclip.log"; }
loupe_shown() { xdotool search --onlyvisible --name '^Colour loupe$' >/dev/null 2>&1; }
loupe_gone() { ! loupe_shown; }
first_history_hex() {
  defaults_get tool.color-picker 2>/dev/null | "$E2E_PYTHON" -c '
import json, sys
h = json.load(sys.stdin)["history"]
c = h[0]
print("#%02X%02X%02X %d" % tuple([round(c[k] * 255) for k in ("red", "green", "blue")] + [len(h)]))'
}
first_history_is() { [ "$(first_history_hex)" = "$1" ]; }

# A window of two known colours: left half #3366CC, right half #FF8001.
image="$E2E_ROOT/two-colours.png"
convert -size 240x160 xc:'#3366CC' -fill '#FF8001' -draw 'rectangle 120,0 239,159' "$image" ||
  fail "could not draw the test image"
display -title picker-target -geometry +200+200 "$image" &
_e2e_started_pids+=("$!")
target=""
find_target() { target=$(xdotool search --onlyvisible --name '^picker-target$' | head -1) && [ -n "$target" ]; }
wait_for 20 find_target || fail "the image window did not show"

start_tocka
wait_hot_key c
read -r cx cy < <(window_center "$target")
shot="$E2E_ROOT/target.png"
screenshot "$shot"
left_x=$((cx - 60))
right_x=$((cx + 60))
[ "$(pixel_hex "$shot" "$left_x" "$cy")" = 3366CC ] || fail "the left half is not #3366CC on screen: $(pixel_hex "$shot" "$left_x" "$cy")"
[ "$(pixel_hex "$shot" "$right_x" "$cy")" = FF8001 ] || fail "the right half is not #FF8001 on screen"

# ---------------------------------------------------------------- hot key, click: copied
set_clipboard "before"
wait_for 5 clipboard_is before || fail "xclip did not set the clipboard"
pointer_to "$left_x" "$cy"
xdotool key ctrl+alt+c
wait_for 10 loupe_shown || fail "Ctrl+Alt+C showed no loupe"
pointer_to "$right_x" "$cy"
xdotool click 1
wait_for 10 clipboard_is '#FF8001' || fail "the clipboard holds '$(clipboard_text)' after clicking the #FF8001 half"
wait_for 5 loupe_gone || fail "the loupe stayed after the pick"
wait_for 5 first_history_is '#FF8001 1' || fail "the stored history starts with '$(first_history_hex)'"
pass "Ctrl+Alt+C and a click copied #FF8001 and stored it first in the history"

# A second pick on the other half tops the history.
pointer_to "$left_x" "$cy"
xdotool key ctrl+alt+c
wait_for 10 loupe_shown || fail "the second Ctrl+Alt+C showed no loupe"
xdotool click 1
wait_for 10 clipboard_is '#3366CC' || fail "the clipboard holds '$(clipboard_text)' after clicking the #3366CC half"
wait_for 5 first_history_is '#3366CC 2' || fail "the stored history starts with '$(first_history_hex)'"
pass "a second pick copied #3366CC and topped the history"

# ---------------------------------------------------------------- Escape: nothing copied
set_clipboard "keep me"
wait_for 5 clipboard_is "keep me" || fail "xclip did not set the clipboard"
xdotool key ctrl+alt+c
wait_for 10 loupe_shown || fail "Ctrl+Alt+C showed no loupe the third time"
xdotool key Escape
wait_for 10 loupe_gone || fail "Escape left the loupe up"
# The pick ended: a click now goes to the image window, not to the picker.
xdotool click 1
clipboard_is "keep me" || fail "Escape changed the clipboard to '$(clipboard_text)'"
first_history_is '#3366CC 2' || fail "Escape changed the history: '$(first_history_hex)'"
pass "Escape ended the pick and left the clipboard alone"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"

# ---------------------------------------------------------------- the stored format is used
# The CSS form stored (the history kept): a pick copies "rgb(…)".
stored=$(defaults_get tool.color-picker | "$E2E_PYTHON" -c '
import json, sys
record = json.load(sys.stdin)
record["format"] = "cssRGB"
print(json.dumps({"json": record}))')
defaults_set tool.color-picker "$stored"
start_tocka
wait_hot_key c
pointer_to "$right_x" "$cy"
xdotool key ctrl+alt+c
wait_for 10 loupe_shown || fail "Ctrl+Alt+C showed no loupe with the CSS form stored"
xdotool click 1
wait_for 10 clipboard_is 'rgb(255, 128, 1)' || fail "with the CSS form stored the clipboard holds '$(clipboard_text)'"
# A colour picked again moves to the top rather than being kept twice.
wait_for 5 first_history_is '#FF8001 2' || fail "the stored history starts with '$(first_history_hex)'"
pass "with the CSS form stored a pick copied \"rgb(255, 128, 1)\" and moved it to the top of the history"
stop_tocka
