#!/usr/bin/env bash
# Modes heard and seen: "Mode" → "Quiet" from the tray silences clicks, and "tool.modes" and
# "prefs.v1" say so; "Clear Mode" gives the user's volumes back. With the ripple switched off,
# "Record" makes clicks draw ripples, and clearing it stops them. A stored mode hot key pressed
# with xdotool switches its mode on and off. The "Modes" dashboard shows five tiles, and
# clicking "Focus mode" switches Focus on, with its summary on the status line. After a restart
# Focus is still on: the tray's mode item reads "Mode: Focus" and the dashboard shows it.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

ripple_color='#FF00FF'


modes_record() { defaults_get tool.modes 2>/dev/null; }
active_mode() {
  modes_record | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin).get("state", {}).get("activeID"))' 2>/dev/null
}
active_is() { [ "$(active_mode)" = "$1" ]; }
# The dashboard's status line while Focus is on, as a screen reader reads it: its name, ": "
# and what it changes.
focus_status='Focus: Press volume 15%, Release volume 10%, Scroll volume 5%, Companion off'
focus_status_shown() { ui_find "$focus_status" --role label --within Modes --timeout 1 >/dev/null 2>&1; }

# Highlights the tray menu's mode item ("More Tools" → its fifth item) while listening for the
# focus moving to an item named NAME; closes the menu again. A screen reader registers its
# listener while tocka runs: should tocka learn of it only after the item was highlighted, the
# second walk is heard.
mode_item_heard() {
  local heard
  ui_focus_listen "$1" 10
  tray_menu_keys Up Up Up Right $(more_tools_downs Mode)
  ui_focus_heard
  heard=$?
  press_keys Escape Escape
  wait_for 5 tray_menu_closed || fail "Escape did not close tocka's menu"
  return $heard
}

# Opens the tray menu and walks into "More Tools" → "Mode" (the fifth tool item), then KEYS.
# The submenu lists Record, Code, Focus, Call, Quiet, then "Clear Mode", "Modes Dashboard…".
mode_menu() {
  local icon ix iy
  icon=$(tray_icon_window) || fail "no tray icon"
  read -r ix iy < <(window_center "$icon")
  wait_for 5 tray_menu_closed || fail "a menu of tocka is still open"
  click_at "$ix" "$iy"
  wait_for 5 tray_menu >/dev/null || fail "clicking the tray icon opened no menu"
  press_keys Up Up Up Right $(more_tools_downs Mode) Right "$@"
}

# Sound of one click into the xterm: sets $bursts and $peak.
click_recorded() {
  xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
  sink_record_start "$E2E_ROOT/$1.wav"
  click_at "$XTERM_X" "$XTERM_Y"
  sleep 0.8
  sink_record_stop
  eval "$(wav_scan summary "$E2E_ROOT/$1.wav")"
}

# Ripple-coloured pixels around a click into the xterm, the best of frames grabbed meanwhile.
# The grabs span 1.5 s, so a ripple a busy machine draws late is still seen; an earlier click's
# ripple has ended before the next click is counted.
_no_ripple_now() {
  local file
  read -r file _ < <("$E2E_PYTHON" "$E2E_TOOLS/xgrab.py" "$XTERM_X" "$XTERM_Y" 60 "$E2E_ROOT/quiet" --frames 1 --every 0.03)
  [ "$(color_scan "$file" "$XTERM_X" "$XTERM_Y" 60 "$ripple_color" | awk '{print $1}')" -lt 20 ]
}
ripple_pixels() {
  local name=$1 grabber
  rm -f "$E2E_ROOT/$name"-*.ppm
  pointer_to "$XTERM_X" "$XTERM_Y"
  wait_for 10 _no_ripple_now || fail "$name: an earlier ripple still shows"
  "$E2E_PYTHON" "$E2E_TOOLS/xgrab.py" "$XTERM_X" "$XTERM_Y" 60 "$E2E_ROOT/$name" --frames 30 --every 0.05 \
    >"$E2E_ROOT/$name.frames" &
  grabber=$!
  _e2e_started_pids+=("$grabber")
  wait_for 10 test -s "$E2E_ROOT/$name-0.ppm" || fail "$name: the screen grabs did not start"
  xdotool click 1
  wait "$grabber" || fail "$name: could not grab the screen"
  while read -r file _; do color_scan "$file" "$XTERM_X" "$XTERM_Y" 60 "$ripple_color"; done \
    <"$E2E_ROOT/$name.frames" | awk '$1 > n { n = $1 } END { print n + 0 }'
}

# Ctrl+Alt+Q for Quiet: the Mac key code of Q (12), control 4096 + option 2048.
hot_key='{"keyCode": 12, "modifiers": 6144, "display": "Ctrl+Alt+Q"}'
defaults_set tool.modes "{\"json\": {\"hotKeys\": {\"quiet\": $hot_key}}}"
prefs_set "{\"enabled\": true, \"pressVolume\": 0.9, \"releaseVolume\": 0.6, \"scrollVolume\": 0.5,
  \"hapticsEnabled\": false, \"rippleEnabled\": false,
  \"ripple\": {\"style\": \"ring\", \"size\": 56, \"lineWeight\": 3, \"opacity\": 0.85, \"speed\": 0.45,
  \"releaseEcho\": true, \"leftColor\": \"$ripple_color\", \"rightColor\": \"$ripple_color\", \"otherColor\": \"$ripple_color\"}}"

xsetroot -solid black
a11y_enable
start_xterm 40x10+100+420
start_tocka
wait_hot_key q

# ---------------------------------------------------------------- Quiet from the tray
click_recorded before
# shellcheck disable=SC2154 # bursts and peak are set by click_recorded's eval
{ [ "$bursts" -ge 1 ] && [ "$peak" -gt 3000 ]; } || fail "without a mode a click gave no sound (peak $peak)"
mode_menu Down Down Down Down Return
wait_for 5 active_is quiet || fail "Mode → Quiet stored the active mode \"$(active_mode)\""
wait_for 5 prefs_number_is pressVolume 0 || fail "Quiet left pressVolume at $(prefs_field pressVolume)"
prefs_number_is releaseVolume 0 || fail "Quiet left releaseVolume at $(prefs_field releaseVolume)"
click_recorded quiet
[ "$bursts" = 0 ] || fail "a click under Quiet was heard ($bursts bursts, peak $peak)"
pass "Mode → Quiet: a click is silent; tool.modes and prefs.v1 show Quiet"

# "Clear Mode" comes right after the five modes.
mode_menu Down Down Down Down Down Return
wait_for 5 active_is None || fail "Clear Mode left the active mode \"$(active_mode)\""
wait_for 5 prefs_number_is pressVolume 0.9 || fail "Clear Mode restored pressVolume $(prefs_field pressVolume), not 0.9"
prefs_number_is releaseVolume 0.6 || fail "Clear Mode restored releaseVolume $(prefs_field releaseVolume), not 0.6"
click_recorded cleared
{ [ "$bursts" -ge 1 ] && [ "$peak" -gt 3000 ]; } || fail "after Clear Mode a click gave no sound (peak $peak)"
pass "Clear Mode gives the user's volumes back and clicks are heard"

# ---------------------------------------------------------------- the hot key
xdotool key ctrl+alt+q
wait_for 5 active_is quiet || fail "Ctrl+Alt+Q did not switch Quiet on (active: $(active_mode))"
xdotool key ctrl+alt+q
wait_for 5 active_is None || fail "a second Ctrl+Alt+Q did not switch Quiet off (active: $(active_mode))"
wait_for 5 prefs_number_is pressVolume 0.9 || fail "after the hot key pressVolume is $(prefs_field pressVolume)"
pass "the stored hot key Ctrl+Alt+Q switches Quiet on and off"

# ---------------------------------------------------------------- Record draws ripples
[ "$(ripple_pixels ripple-off)" -lt 20 ] || fail "with the ripple off a click drew ripple pixels"
mode_menu Return
wait_for 5 active_is record || fail "Mode → Record stored the active mode \"$(active_mode)\""
wait_for 5 prefs_field_is rippleEnabled true || fail "Record left rippleEnabled $(prefs_field rippleEnabled)"
on=$(ripple_pixels ripple-record)
[ "$on" -ge 50 ] || fail "with Record on a click drew $on ripple pixels"
mode_menu Down Down Down Down Down Return
wait_for 5 active_is None || fail "Clear Mode left \"$(active_mode)\" active"
wait_for 5 prefs_field_is rippleEnabled false || fail "clearing Record left rippleEnabled $(prefs_field rippleEnabled)"
off=$(ripple_pixels ripple-cleared)
[ "$off" -lt 20 ] || fail "after clearing Record a click still drew $off ripple pixels"
pass "with the ripple off, Record makes a click draw a ripple ($on pixels); after clearing none ($off)"

# ---------------------------------------------------------------- the dashboard
mode_menu Up Return
wait_for 15 xdotool search --onlyvisible --name '^Modes$' || fail "\"Modes Dashboard…\" opened no \"Modes\" window"
dash=$(xdotool search --onlyvisible --name '^Modes$' | head -n 1)
geometry=$(xwininfo -id "$dash" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}')
[ "$geometry" = 420x210 ] || fail "the Modes window is $geometry, not 420x210"
for name in "Record mode" "Code mode" "Focus mode" "Call mode" "Quiet mode"; do
  ui_find "$name" --within Modes --timeout 5 >/dev/null || fail "the dashboard shows no \"$name\" tile"
done
screenshot "$E2E_ROOT/modes-dashboard.png"
ui_click "Focus mode" --within Modes || fail "could not click \"Focus mode\""
wait_for 5 active_is focus || fail "clicking \"Focus mode\" stored \"$(active_mode)\""
wait_for 5 prefs_number_is pressVolume 0.15 || fail "Focus set pressVolume $(prefs_field pressVolume)"
wait_for 5 focus_status_shown || fail "the dashboard's status line does not read \"$focus_status\": $(ui_tree | grep -F "Focus" || true)"
ui_has_state "Focus mode" checked --within Modes || fail "the \"Focus mode\" tile is not shown as on"
pass "the Modes window (420x210) shows five tiles; \"Focus mode\" switches Focus on and the status line sums it up"

# Reopened, the same window comes forward.
mode_menu Up Return
sleep 0.5
[ "$(xdotool search --onlyvisible --name '^Modes$' | wc -l)" = 1 ] || fail "reopening the dashboard made a second window"
pass "reopening the dashboard keeps one window"

# Focus stays on through a restart: the dashboard opens with its tile on and its summary.
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
active_is focus || fail "after quitting, the stored active mode is \"$(active_mode)\""
start_tocka
mode_item_heard "Mode: Focus" || mode_item_heard "Mode: Focus" ||
  fail "after a restart the tray's mode item was not read as \"Mode: Focus\"; heard: $(tr '\t\n' ' ;' <"$E2E_ROOT/focus.log")"
mode_menu Up Return
wait_for 15 xdotool search --onlyvisible --name '^Modes$' || fail "after a restart \"Modes Dashboard…\" opened no window"
wait_for 10 focus_status_shown || fail "after a restart the status line does not read \"$focus_status\": $(ui_tree | grep -F "Focus" || true)"
ui_has_state "Focus mode" checked --within Modes || fail "after a restart the \"Focus mode\" tile is not on"
prefs_number_is pressVolume 0.15 || fail "after a restart pressVolume is $(prefs_field pressVolume)"
pass "after a restart Focus is still on: the tray's item reads \"Mode: Focus\", the dashboard shows its tile on, its summary, and its volumes"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
