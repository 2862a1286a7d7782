#!/usr/bin/env bash
# The cursor spotlight as a person uses it: its stored hot key (Ctrl+Alt+K) over a white xterm
# dims everything far from the pointer to about 45 % (dim 0.55) and leaves the circle around
# the pointer white; a click at the pointer still reaches the xterm (it reports mouse clicks);
# two monitors made with xrandr --setmonitor get a dimming window each; the key again clears
# it. With autoWhileRecording a tocka recording turns it on and its end off again.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

scale=${E2E_SCALE:-1}
mkdir -p "$recorder_folder"
defaults_set tool.cursor-spotlight '{"json": {"hotKey": {"keyCode": 40, "modifiers": 6144, "display": "Ctrl+Alt+K"},
  "mode": "spotlight", "radius": 140, "dim": 0.55, "zoom": 2, "autoWhileRecording": true}}'
prefs_set "{\"countdown\": false, \"recordSystemAudio\": false, \"recordMicrophone\": false, \"cameraBubble\": false,
  \"recordingFolder\": \"$recorder_folder\"}"
a11y_enable
start_tocka
wait_hot_key k

# A white xterm that writes the first mouse click it is told of (xterm's mouse reporting) to a file.
clicks="$E2E_ROOT/clicks"
start_xterm "$((150 * scale))x$((50 * scale))+20+40" sh -c "printf '\033]11;#ffffff\007\033]10;#000000\007\033[?1000h'; stty raw -echo; head -c 6 >'$clicks'; sleep 600"
read -r wx wy ww wh < <(window_frame "$XTERM_WIN") || fail "no frame for the xterm"
px=$((wx + ww / 2)) py=$((wy + wh / 2))
pointer_to "$px" "$py"
# A pixel far outside the circle (radius 140 points) and one inside it, both on the xterm's
# empty background.
far_x=$((wx + 40)) far_y=$((wy + wh - 40))
in_x=$((px + 40 * scale)) in_y=$((py + 30 * scale))

shot() { screenshot "$E2E_ROOT/$1.png"; }
channel() { echo $((16#$(pixel_hex "$E2E_ROOT/$1.png" "$2" "$3" | cut -c"$4"-"$(($4 + 1))"))); }
# The far pixel reads about 45 % of white in every channel.
dimmed_at() {
  shot dim || return 1
  local c v
  for c in 1 3 5; do
    v=$(channel dim "$1" "$2" "$c") || return 1
    [ "$v" -ge 100 ] && [ "$v" -le 130 ] || return 1
  done
}
hex_at() { pixel_hex "$E2E_ROOT/$1.png" "$2" "$3" | tr 'A-F' 'a-f'; }
white_at() { shot white || return 1; [ "$(hex_at white "$1" "$2")" = ffffff ]; }
spot_windows() { xdotool search --onlyvisible --name '^tocka spotlight$' 2>/dev/null | wc -l; }

white_at "$far_x" "$far_y" || fail "the xterm's background is not white at $far_x,$far_y before the spotlight"
xdotool key ctrl+alt+k
wait_for 15 dimmed_at "$far_x" "$far_y" ||
  fail "Ctrl+Alt+K did not dim the screen: $(hex_at dim "$far_x" "$far_y") far from the pointer"
[ "$(hex_at dim "$in_x" "$in_y")" = ffffff ] || fail "inside the circle the xterm reads $(hex_at dim "$in_x" "$in_y"), not white"
pass "the stored hot key dims the screen to $(hex_at dim "$far_x" "$far_y") far from the pointer and leaves the circle white"

xdotool click 1
_clicked() { [ "$(stat -c %s "$clicks" 2>/dev/null || echo 0)" -ge 6 ]; }
wait_for 10 _clicked || fail "a click at the pointer did not reach the xterm through the spotlight"
pass "a click at the pointer reaches the xterm"

# Two monitors: each gets its own dimming window, and both halves are dimmed.
read -r sw sh < <(xwininfo -root | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}')
half=$((sw / 2))
xrandr --setmonitor e2e-left "$half/300x$sh/200+0+0" screen >/dev/null 2>&1 &&
  xrandr --setmonitor e2e-right "$((sw - half))/300x$sh/200+$half+0" none >/dev/null 2>&1 ||
  fail "xrandr could not split the screen into two monitors"
_two_windows() { [ "$(spot_windows)" -eq 2 ]; }
wait_for 15 _two_windows || fail "$(spot_windows) spotlight windows after the screen was split, not 2"
wait_for 10 dimmed_at "$far_x" "$far_y" || fail "the left monitor is not dimmed"
right_x=$((wx + ww - 40))
[ "$right_x" -gt "$half" ] || fail "the xterm does not reach the right monitor"
dimmed_at "$right_x" "$far_y" || fail "the right monitor is not dimmed: $(hex_at dim "$right_x" "$far_y") at $right_x,$far_y"
pass "both monitors of the split screen are dimmed, one window each"
xrandr --delmonitor e2e-right >/dev/null 2>&1
xrandr --delmonitor e2e-left >/dev/null 2>&1

xdotool key ctrl+alt+k
wait_for 15 white_at "$far_x" "$far_y" || fail "Ctrl+Alt+K again did not clear the dimming"
[ "$(spot_windows)" -eq 0 ] || fail "spotlight windows stay after turning it off"
pass "the hot key again clears the spotlight"

# A recording of tocka's turns it on (autoWhileRecording) and its end off.
recorder_start_full
wait_for 15 dimmed_at "$far_x" "$far_y" || fail "a recording did not turn the spotlight on"
recorder_stop >/dev/null
wait_for 15 white_at "$far_x" "$far_y" || fail "the recording's end did not turn the spotlight off"
pass "a recording turns the spotlight on and its end off"
stop_tocka
