#!/usr/bin/env bash
# The window picker of the screenshot studio (hot key Ctrl+Alt+W): hovering an xterm tints it and
# the overlay is named "XTerm — <title>"; a click gives the xterm with its title bar in an
# editor, also while another window covers part of it. A click on the desktop gives nothing.
# shellcheck source=tests/e2e/lib.sh disable=SC2119
source "$(dirname "$0")/lib.sh"

# Ctrl+Alt+W: the Mac key code of W (13), control 4096 + option 2048.
defaults_set tool.screenshot-studio '{"json": {"windowHotKey": {"keyCode": 13, "modifiers": 6144, "display": "Ctrl+Alt+W"}}}'
a11y_enable
start_tocka
wait_hot_key w
start_xterm 60x20+150+150
title=$(xdotool getwindowname "$XTERM_WIN")
editor_count() { xdotool search --onlyvisible --name '^Screenshot — ' 2>/dev/null | wc -l; }
editor_count_is() { [ "$(editor_count)" = "$1" ]; }

# A second window covers the xterm's right part.
convert -size 200x200 xc:'#FF8001' "$E2E_ROOT/cover.png"
display -title cover -geometry +420+200 "$E2E_ROOT/cover.png" &
_e2e_started_pids+=("$!")
wait_for 20 xdotool search --onlyvisible --name '^cover$' >/dev/null || fail "the covering window did not show"

read -r fx fy fw fh < <(xwininfo -id "$XTERM_WIN" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}')
pointer_to $((fx + 40)) $((fy + 40))
xdotool key ctrl+alt+w
ui_wait "XTerm — $title" || fail "hovering the xterm did not name the overlay \"XTerm — $title\""
xdotool click 1
wait_for 20 editor_count_is 1 || fail "a click on the xterm opened no editor"
editor=$(xdotool search --onlyvisible --name '^Screenshot — ' | head -1)
name=$(xdotool getwindowname "$editor")
read -r w h < <(sed -E 's/^Screenshot — ([0-9]+) × ([0-9]+)$/\1 \2/' <<<"$name")
[ "$w" -ge "$fw" ] && [ "$h" -gt "$fh" ] || fail "the capture ($name) is not the xterm ${fw}x${fh} with its title bar"
ui_wait "Screenshot canvas" --state focused || fail "the editor's canvas did not take the keyboard"
xdotool key ctrl+s
saved_one() { find "$HOME/Pictures/tocka Screenshots" -maxdepth 1 -name '*.png' 2>/dev/null | grep -q .; }
wait_for 20 saved_one || fail "Ctrl+S saved nothing"
saved=$(find "$HOME/Pictures/tocka Screenshots" -maxdepth 1 -name '*.png' | head -1)
covered=$(pixel_hex "$saved" $((w - 10)) $((h / 2)))
[ "$covered" != FF8001 ] || fail "the part of the xterm under the other window came out as that window"
pass "the picker named the xterm \"XTerm — $title\" and a click captured it whole with its title bar ($name)"
press_keys_in "$editor" Escape
wait_for 10 editor_count_is 0 || fail "Escape left the editor open"

pointer_to 1200 700
xdotool key ctrl+alt+w
ui_wait "Click a window to capture it · Esc to cancel" || fail "over the desktop the overlay is not named with its hint"
xdotool click 1
ui_gone "Click a window to capture it · Esc to cancel" || fail "a click on the desktop left the picker up"
editor_count_is 0 || fail "a click on the desktop opened an editor"
pass "a click on the desktop ended the picker without an editor"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
