#!/usr/bin/env bash
# Window snapping as a person uses it, beside a dock reserving the bottom 40 px of the screen:
#   - every snap action and a custom layout, each on its own stored hot key (Ctrl+Alt+1 ... ),
#     puts the front window (an xlogo) on its frame of the screen above the dock; maximise
#     gives the window manager's own work area;
#   - on a fresh install the pane offers "Use Ctrl+Alt+Left, Ctrl+Alt+Right and Ctrl+Alt+Return";
#     under openbox's default keys, which take Ctrl+Alt+Left and Ctrl+Alt+Right, both halves
#     show the refusal, and Ctrl+Alt+Return maximises;
#   - on two monitors side by side (added with xrandr before the start), Left half pressed
#     again on the right monitor's left half crosses to the left monitor's right half, and once
#     more to its left half;
#   - with drag to edge on, a title-bar drag of the xlogo to x = 1 shows the preview, and letting
#     go snaps it to the left half; a drag that starts mid-window, and a drag of tocka's own
#     settings window, show none.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v xlogo >/dev/null || fail "xlogo is missing (scripts/setup-deps installs x11-apps)"

dock=40
test_dock "$dock"
read -r W H < <(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')

# The keys: Ctrl+Alt and a digit or letter (Mac key codes), one per action, and one for a layout.
actions=(leftHalf rightHalf maximize topHalf bottomHalf leftThird centerThird rightThird leftTwoThirds
  rightTwoThirds topLeftQuarter topRightQuarter bottomLeftQuarter bottomRightQuarter center)
names=(1 2 3 4 5 6 7 8 9 0 q w e r t)
codes=(18 19 20 21 23 22 26 28 25 29 12 13 14 15 17)
record=$("$E2E_PYTHON" - "${actions[*]}" "${names[*]}" "${codes[*]}" <<'PY'
import json, sys
actions, names, codes = (a.split() for a in sys.argv[1:4])
keys = {a: {"keyCode": int(c), "modifiers": 6144, "display": "Ctrl+Alt+" + n.upper()}
        for a, n, c in zip(actions, names, codes)}
layout = {"id": "6A1F0C2E-3B1D-4C55-9F0E-2D7A9B1C4E01", "name": "Notes & <b>code</b>",
          "rect": {"x": 0.1, "y": 0.2, "width": 0.5, "height": 0.3}}
print(json.dumps({"json": {"hotkeys": keys, "dragToEdge": False, "layouts": [layout],
                           "layoutHotkeys": {layout["id"]: {"keyCode": 16, "modifiers": 6144, "display": "Ctrl+Alt+Y"}}}}))
PY
)
defaults_set tool.window-snapping "$record"

# The frame an action puts a window on, from the screen and the dock (the window's frame for
# the centre): "X Y W H" in screen pixels, top-left origin.
expected_frame() {
  "$E2E_PYTHON" - "$W" "$H" "$dock" "$@" <<'PY'
import math, sys
W, H, dock = (int(v) for v in sys.argv[1:4])
what = sys.argv[4]
third = 1 / 3
fractions = {
    "leftHalf": (0, 0, .5, 1), "rightHalf": (.5, 0, .5, 1), "maximize": (0, 0, 1, 1),
    "topHalf": (0, 0, 1, .5), "bottomHalf": (0, .5, 1, .5), "leftThird": (0, 0, third, 1),
    "centerThird": (third, 0, third, 1), "rightThird": (2 * third, 0, third, 1),
    "leftTwoThirds": (0, 0, 2 * third, 1), "rightTwoThirds": (third, 0, 2 * third, 1),
    "topLeftQuarter": (0, 0, .5, .5), "topRightQuarter": (.5, 0, .5, .5),
    "bottomLeftQuarter": (0, .5, .5, .5), "bottomRightQuarter": (.5, .5, .5, .5),
    "layout": (.1, .2, .5, .3)}
r = lambda v: math.floor(v + .5)
vw, vh = W, H - dock  # the free part, in bottom-left coordinates from y = dock to y = H
if what == "center":
    fx, fy, fw, fh = (int(v) for v in sys.argv[5:9])
    w, h = min(fw, vw), min(fh, vh)
    x, top = r(vw / 2 - w / 2), H - (r(dock + vh / 2 - h / 2) + h)
    print(x, top, w, h)
else:
    x, y, w, h = fractions[what]
    left, right = r(vw * x), r(vw * (x + w))
    top, bottom = r(H - vh * y), r(H - vh * (y + h))
    print(left, H - top, right - left, top - bottom)
PY
}

xlogo -geometry 300x200+150+120 >>"$E2E_LOG_DIR/xlogo.log" 2>&1 &
_e2e_started_pids+=($!)
logo=""
find_logo() { logo=$(xdotool search --onlyvisible --class xlogo | head -1) && [ -n "$logo" ]; }
wait_for 20 find_logo || fail "the xlogo window did not show"
a11y_enable
start_tocka
wait_hot_key "${names[0]}"
frame_is() { [ "$(window_frame "$logo")" = "$1" ]; }
logo_active() {
  xdotool windowactivate --sync "$logo" >/dev/null 2>&1
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$logo" ]
}
wait_for 10 logo_active || fail "the xlogo did not become the active window"

for i in "${!actions[@]}"; do
  action=${actions[$i]}
  if [ "$action" = center ]; then
    want=$(expected_frame center $(window_frame "$logo"))
  else
    want=$(expected_frame "$action")
  fi
  xdotool windowactivate --sync "$logo" >/dev/null 2>&1
  press_keys "ctrl+alt+${names[$i]}"
  wait_for 10 frame_is "$want" || fail "$action (Ctrl+Alt+${names[$i]}): the frame is $(window_frame "$logo"), not $want"
  if [ "$action" = maximize ]; then
    work=$(xprop -root _NET_WORKAREA | awk -F' = ' '{print $2}' | awk -F', ' '{print $1, $2, $3, $4}')
    [ "$want" = "$work" ] || fail "maximise gave $want, the window manager's work area is $work"
    screenshot "$E2E_ROOT/snap-maximize.png"
  fi
done
pass "all 15 actions put the window on their frames above the dock; maximise equals the work area"

want=$(expected_frame layout)
press_keys ctrl+alt+y
wait_for 10 frame_is "$want" || fail "the layout's key gave $(window_frame "$logo"), not $want"
pass "the custom layout's key puts the window on its rectangle"

# The status menu's submenu snaps too: "Snap Window" → "Left half".
tray_menu_keys Up Up Up Right $(more_tools_downs "Snap Window") Right Return
wait_for 10 frame_is "$(expected_frame leftHalf)" || fail "the menu's \"Left half\" gave $(window_frame "$logo")"
pass "the status menu's \"Snap Window\" → \"Left half\" snaps the front window"
stop_tocka

# ---------------------------------------------------------------- a fresh install, openbox's keys
defaults_set tool.window-snapping '{"json": {}}'
start_tocka
xdotool windowminimize --sync "$logo" # out of the settings window's way
open_tool_pane "Window Snapping"
button="Use Ctrl+Alt+Left, Ctrl+Alt+Right and Ctrl+Alt+Return"
ui_wait "$button" >/dev/null || fail "a fresh install shows no \"$button\""
ui_click "$button" || fail "could not press \"$button\""
ui_gone "$button" || fail "\"$button\" stayed after it was pressed"
# The line under a recorder ("<action> problem") shows only while the desktop refuses its key.
ui_wait "Left half problem" >/dev/null || fail "no refusal under \"Left half\" (openbox holds Ctrl+Alt+Left)"
ui_wait "Right half problem" >/dev/null || fail "no refusal under \"Right half\" (openbox holds Ctrl+Alt+Right)"
ui_find "Maximise problem" --timeout 2 >/dev/null 2>&1 && fail "a refusal shows under \"Maximise\" (Ctrl+Alt+Return is free)"
screenshot "$E2E_ROOT/snap-pane.png"
close_settings
xdotool windowactivate --sync "$logo" >/dev/null 2>&1
press_keys ctrl+alt+Return
wait_for 10 frame_is "$(expected_frame maximize)" || fail "Ctrl+Alt+Return gave $(window_frame "$logo")"
pass "the standard keys: both halves refused under openbox's keys, Ctrl+Alt+Return maximises"
stop_tocka

# ---------------------------------------------------------------- drag to edge
defaults_set tool.window-snapping '{"json": {"hotkeys": {}, "dragToEdge": true, "layouts": [], "layoutHotkeys": {}}}'
start_tocka
sleep 1 # a hand reaches for the mouse a moment after the start, when drag to edge listens
preview_shown() { xdotool search --onlyvisible --name '^tocka snap preview$' >/dev/null 2>&1; }
preview_hidden() { ! preview_shown; }
# Drags with the left button from (X1, Y1) to (X2, Y2) in steps of XTest motion (a warp is no
# motion of the device), holding at the end; `finish` lets go.
drag_to() { xsend drag "$@"; }
finish() { xsend up; }

xdotool windowactivate --sync "$logo" >/dev/null 2>&1
xdotool windowsize --sync "$logo" 300 200 && xdotool windowmove --sync "$logo" 300 200
read -r fx fy fw fh < <(window_frame "$logo")
extents=$(xprop -id "$logo" _NET_FRAME_EXTENTS | awk -F' = ' '{print $2}')
title_y=$((fy + $(awk -F', ' '{print $3}' <<<"$extents") / 2))
drag_to $((fx + fw / 2)) "$title_y" 1 $((H / 2))
wait_for 10 preview_shown || { finish; fail "a title-bar drag to the left edge showed no preview"; }
screenshot "$E2E_ROOT/snap-drag-preview.png"
finish
wait_for 5 preview_hidden || fail "the preview stayed after the release"
wait_for 10 frame_is "$(expected_frame leftHalf)" || fail "the release left the window at $(window_frame "$logo")"
pass "a title-bar drag to the left edge previews, and letting go snaps to the left half"

# A drag that starts mid-window (openbox moves windows dragged with Alt anywhere).
xdotool windowsize --sync "$logo" 300 200 && xdotool windowmove --sync "$logo" 300 200
read -r fx fy fw fh < <(window_frame "$logo")
xdotool keydown alt
drag_to $((fx + fw / 2)) $((fy + fh - 20)) 1 $((H / 2))
sleep 1
preview_shown && { finish; xdotool keyup alt; fail "a drag from the middle of the window showed a preview"; }
finish
xdotool keyup alt
pass "a drag from the middle of a window shows no preview"

open_settings
swin=$(settings_window)
read -r sx sy sw sh < <(window_frame "$swin")
drag_to $((sx + sw / 2)) $((sy + 8)) 1 $((H / 2))
sleep 1
preview_shown && { finish; fail "dragging tocka's own window showed a preview"; }
finish
pass "dragging tocka's own window shows no preview"
close_settings
stop_tocka

# ---------------------------------------------------------------- two monitors
# Two monitors side by side, each half the screen, there before tocka starts; the dock's band
# runs under both. The xlogo starts on the right one.
defaults_set tool.window-snapping "$record"
half=$((W / 2))
xrandr --setmonitor R "$half/169x$H/106+$half+0" none >/dev/null 2>&1 || fail "xrandr could not add monitor R"
xrandr --setmonitor L "$half/169x$H/106+0+0" screen >/dev/null 2>&1 || fail "xrandr could not add monitor L"
[ "$(xrandr --listmonitors | awk 'NR == 1 {print $2}')" = 2 ] || fail "xrandr lists $(xrandr --listmonitors | head -1), not two monitors"
start_tocka
wait_hot_key "${names[0]}"
xdotool windowsize --sync "$logo" 300 200 && xdotool windowmove --sync "$logo" $((half + 100)) 100
wait_for 10 logo_active || fail "the xlogo did not become the active window"
quarter=$((W / 4)) tall=$((H - dock))
for want in "$half 0 $quarter $tall" "$quarter 0 $quarter $tall" "0 0 $quarter $tall"; do
  xdotool windowactivate --sync "$logo" >/dev/null 2>&1
  press_keys ctrl+alt+1
  wait_for 10 frame_is "$want" || fail "Left half on two monitors gave $(window_frame "$logo"), not $want"
done
pass "on two monitors, Left half pressed again crosses to the left monitor's right half, then its left half"
stop_tocka
xrandr --delmonitor R >/dev/null 2>&1
xrandr --delmonitor L >/dev/null 2>&1
