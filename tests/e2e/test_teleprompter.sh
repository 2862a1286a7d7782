#!/usr/bin/env bash
# The teleprompter as a person uses it: the tray's "Show Teleprompter" opens the panel with a
# 560 x 360 content area, centred, 20 px below the work area's top; the play hot key (stored as
# Ctrl+Alt+P) scrolls the script: two captures 2 s apart show the text moved by the speed times
# the time between them (within 4 px) while the reading marker stays put; a wheel notch moves it
# 12 px; a recording's countdown end starts it again from the top and the recording's end
# pauses it.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

scale=${E2E_SCALE:-1}
speed=40
settings=$("$E2E_PYTHON" -c '
import json, sys
lines = ["word " * ((i * 7) % 11 + 1) + "line %d" % i for i in range(300)]
print(json.dumps({"json": {"script": "\n".join(lines), "fontSize": 32, "opacity": 1.0, "speed": float(sys.argv[1]),
                           "mirror": False, "autoStart": True, "showHotKey": None,
                           "playHotKey": {"keyCode": 35, "modifiers": 6144, "display": "Ctrl+Alt+P"}}}))' "$speed")
defaults_set tool.teleprompter "$settings"
mkdir -p "$recorder_folder"
prefs_set "{\"enabled\": true, \"countdown\": true, \"recordSystemAudio\": false, \"recordMicrophone\": false, \"cameraBubble\": false, \"recordingFPS\": 30, \"recordingFolder\": \"$recorder_folder\"}"
a11y_enable
start_tocka
wait_hot_key p

panel=""
find_panel() { panel=$(xdotool search --onlyvisible --name '^Teleprompter$' 2>/dev/null | head -1) && [ -n "$panel" ]; }
# "More Tools" → its fourth item.
tray_menu_keys Up Up Up Right $(more_tools_downs "Show Teleprompter") Return
wait_for 20 find_panel || fail "the tray's Show Teleprompter opened no panel"

# ---------------------------------------------------------------- first placement
read -r wx wy ww wh < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g' | awk '{print $1, $2, $3, $4}')
want_w=$((560 * scale)) want_h=$((360 * scale))
want_x=$((wx + (ww - want_w) / 2)) want_y=$((wy + 20 * scale))
near() { [ $(($1 - $2)) -le "$3" ] && [ $(($2 - $1)) -le "$3" ]; }
# The panel puts its content in place once the window manager has framed it.
placed() {
  # xwininfo, not xdotool: xdotool adds the frame's offset once more for a framed window.
  read -r X Y WIDTH HEIGHT < <(xwininfo -id "$panel" | awk '
    /Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}')
  [ "$WIDTH" = "$want_w" ] && [ "$HEIGHT" = "$want_h" ] && near "$X" "$want_x" 1 && near "$Y" "$want_y" 1
}
wait_for 10 placed ||
  fail "the panel's content is ${WIDTH}x$HEIGHT at $X,$Y, not ${want_w}x$want_h centred 20 px below the work area's top ($want_x,$want_y; work area $wx,$wy ${ww}x$wh)"
pass "Show Teleprompter opened a ${WIDTH}x$HEIGHT panel at $X,$Y, centred, 20 px below the work area's top"

# ---------------------------------------------------------------- captures of the text area
read -r tx ty tw th < <(ui_find "Script" --within Teleprompter) || fail "no script area in the panel"
shift_tool=("$E2E_PYTHON" "$(dirname "$0")/tools/scrollshift.py")
# capture NAME: the text area as $E2E_ROOT/NAME.ppm; sets $taken to the middle of the grab's time.
capture() {
  local before after
  before=$(date +%s.%N)
  xwd -root -silent >"$E2E_ROOT/$1.xwd" || fail "xwd could not grab the screen"
  after=$(date +%s.%N)
  convert "xwd:$E2E_ROOT/$1.xwd" -crop "${tw}x${th}+${tx}+${ty}" +repage "ppm:$E2E_ROOT/$1.ppm" || fail "could not crop $1"
  taken=$(echo "($before + $after) / 2" | bc -l)
  grab_time=$(echo "$after - $before" | bc -l)
}
moved() { "${shift_tool[@]}" shift "$E2E_ROOT/$1.ppm" "$E2E_ROOT/$2.ppm" "$((300 * scale))"; }
marker() { "${shift_tool[@]}" orange "$E2E_ROOT/$1.ppm"; }

capture top
[ "$(marker top)" != none ] || fail "no orange reading marker in the text area"

# ---------------------------------------------------------------- play: speed × time
xdotool key ctrl+alt+p
playing() { capture probe; [ "$(moved top probe)" -gt 0 ]; }
wait_for 10 playing || fail "Ctrl+Alt+P did not start the scrolling"
capture first
t1=$taken g1=$grab_time
sleep 2 # the two captures are two seconds apart
capture second
t2=$taken g2=$grab_time
got=$(moved first second)
want=$(echo "$speed * $scale * ($t2 - $t1)" | bc -l)
slack=$(echo "4 * $scale + $speed * $scale * ($g1 + $g2) / 2" | bc -l)
ok=$(echo "($got - $want) <= $slack && ($want - $got) <= $slack" | bc -l)
[ "$ok" = 1 ] || fail "in $(echo "$t2 - $t1" | bc -l) s the text moved $got px, not $want (± $slack)"
[ "$(marker first)" = "$(marker second)" ] || fail "the reading marker moved: $(marker first) then $(marker second)"
pass "playing moved the text $got px in $(printf '%.2f' "$(echo "$t2 - $t1" | bc -l)") s at $speed px/s; the marker stayed at $(marker first)"

# ---------------------------------------------------------------- pause, then a wheel notch
xdotool key ctrl+alt+p
still() { capture still1; sleep 0.3; capture still2; [ "$(moved still1 still2)" = 0 ]; }
wait_for 10 still || fail "Ctrl+Alt+P again did not pause"
pointer_to $((tx + tw / 2)) $((ty + th / 2))
xdotool click 5
wheel_moved() { capture wheel; [ "$(moved still2 wheel)" != 0 ]; }
wait_for 10 wheel_moved || fail "a wheel notch did not move the text"
[ "$(moved still2 wheel)" = $((12 * scale)) ] || fail "a wheel notch moved the text $(moved still2 wheel) px, not $((12 * scale))"
pass "paused; a wheel notch moved the text 12 px"

# ---------------------------------------------------------------- a recording starts and pauses it
# Far down first (40 notches, 480 px: more than half the area, the most a shift is looked for
# over), so that only a return to the top makes the text match its first capture again.
matched() { "${shift_tool[@]}" match "$E2E_ROOT/$1.ppm" "$E2E_ROOT/$2.ppm" "$((300 * scale))" 2>>"$E2E_LOG_DIR/scrollshift.log"; }
xdotool click --repeat 40 --delay 30 5
far() { capture before_recording; [ "$(matched top before_recording)" = none ]; }
wait_for 20 far || fail "40 wheel notches left the text near its top (moved $(moved top before_recording) px)"
recorder_start_full
from_top() { capture rec1; [ "$(matched top rec1)" != none ]; }
# A recording of the whole screen keeps a busy machine busier still (at 2x most of all): the
# panel's next paint may come late.
wait_for 60 from_top || fail "the recording's start did not bring the text back to the top (its first capture is not in view)"
rolling() { capture rec2; [ "$(moved rec1 rec2)" -gt 0 ]; }
wait_for 30 rolling || fail "the text does not scroll after the recording's start"
pass "the recording's countdown end started the script from the top"
recorder_stop >/dev/null
wait_for 10 still || fail "the recording's end did not pause the scrolling"
pass "the recording's end paused it"

stop_tocka
