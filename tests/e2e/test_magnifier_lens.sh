#!/usr/bin/env bash
# The magnifier lens as a person uses it: with the magnifier stored (radius 60, zoom 2) and the
# hot key pressed, a red 10 x 10 square under the pointer shows 20 x 20 in the round lens, which
# sits beside the pointer and never over the square itself; after a move the lens shows the
# square again at its new place. The lens is no control: a window the window manager leaves
# alone (override-redirect, in no client list), which the hot key takes away again.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

scale=${E2E_SCALE:-1}
defaults_set tool.cursor-spotlight '{"json": {"hotKey": {"keyCode": 40, "modifiers": 6144, "display": "Ctrl+Alt+K"},
  "mode": "magnifier", "radius": 60, "dim": 0.55, "zoom": 2, "autoWhileRecording": false}}'
start_tocka
wait_hot_key k
# A white field with a red 10 x 10 square (device pixels) at 345,345.
plain_windows 200,200,400,400,FFFFFF 345,345,10,10,FF0000
pointer_to 350 350
xdotool key ctrl+alt+k

lens=""
_lens_mapped() { lens=$(xdotool search --onlyvisible --name '^tocka magnifier$' 2>/dev/null | head -1); [ -n "$lens" ]; }
wait_for 15 _lens_mapped || fail "Ctrl+Alt+K showed no magnifier lens"
lens_geometry() {
  read -r LX LY LW LH < <(xwininfo -id "$lens" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}')
}
# Red pixels inside the lens (a square of the lens's radius around its centre), in $RED.
RED=0
count_red_in_lens() {
  screenshot "$E2E_ROOT/lens.png" || return 1
  lens_geometry
  read -r RED _ < <(color_scan "$E2E_ROOT/lens.png" $((LX + LW / 2)) $((LY + LH / 2)) $((LW / 2 - 6)) '#FF0000' --min-alpha 0.9)
  RED=${RED:-0}
}
_lens_shows_square() { count_red_in_lens && [ "$RED" -ge 360 ] && [ "$RED" -le 440 ]; }
wait_for 15 _lens_shows_square || fail "the lens shows $RED red pixels, not the square's 20 x 20"
[ "$LW" -eq $((120 * scale)) ] || fail "the lens is $LW px wide, not $((120 * scale))"
# Beside the pointer: the lens and the red square do not overlap, and the square still shows.
if [ $((LX + LW)) -gt 345 ] && [ "$LX" -lt 355 ] && [ $((LY + LH)) -gt 345 ] && [ "$LY" -lt 355 ]; then
  fail "the lens ($LX,$LY ${LW}x$LH) covers the red square"
fi
read -r on_square _ < <(color_scan "$E2E_ROOT/lens.png" 350 350 12 '#FF0000' --min-alpha 0.9)
[ "${on_square:-0}" -ge 90 ] || fail "the red square itself does not show beside the lens ($on_square red pixels)"
pass "the lens beside the pointer (${LW}x$LH at $LX,$LY) shows the 10 x 10 square 20 x 20"

# A move: the lens follows and shows the square from its new side.
before_x=$LX
started=$(date +%s%N)
# Moved as a hand moves it (XTest motion, not a warp): a few small steps.
xsend moves 346 350 4 5 --interval 0.05
_lens_followed() { _lens_shows_square && [ "$LX" -ne "$before_x" ]; }
wait_for 15 _lens_followed || fail "after a move the lens at $LX,$LY shows $RED red pixels"
elapsed=$((($(date +%s%N) - started) / 1000000))
pass "after a move the lens shows the square again (seen after $elapsed ms, screenshots included)"
xwininfo -id "$lens" | grep -q 'Override Redirect State: yes' || fail "the window manager manages the lens: $(xwininfo -id "$lens")"
lens_dec=$(printf '%d' "$lens")
if xprop -root _NET_CLIENT_LIST | tr -d ',' | tr ' ' '\n' | grep -E '^0x' | while read -r w; do printf '%d\n' "$w"; done |
  grep -qx "$lens_dec"; then
  fail "the lens is in the window manager's client list"
fi
pass "the window manager leaves the lens alone"

xdotool key ctrl+alt+k
_lens_gone() { ! xdotool search --onlyvisible --name '^tocka magnifier$' >/dev/null 2>&1; }
wait_for 15 _lens_gone || fail "the hot key again left the lens on screen"
_lens_destroyed() { ! xwininfo -id "$lens" >/dev/null 2>&1; }
wait_for 15 _lens_destroyed || fail "the lens's window is hidden but still there"
pass "the hot key again takes the lens away, its window gone"

# Quitting with the lens on ends tocka as usual (its reading thread ends with it).
xdotool key ctrl+alt+k
wait_for 15 _lens_mapped || fail "Ctrl+Alt+K showed no magnifier lens the second time"
stop_tocka
pass "tocka quits with the lens on"
