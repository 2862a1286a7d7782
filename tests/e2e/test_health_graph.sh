#!/usr/bin/env bash
# The CPU graph in the panel: "Show a CPU graph in the panel" in the Health Monitor pane adds a
# second tray icon, which draws a line once the history holds two points (20 s), opens the
# System Health window when clicked, and goes again when the setting is turned off.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

# tocka's icon windows in the tray host.
tocka_tray_icons() {
  local panel win
  panel=$(xwininfo -root -tree 2>/dev/null | awk '/\("panel" "trayer"\)/ {print $1; exit}')
  [ -n "$panel" ] || return 1
  for win in $(xwininfo -id "$panel" -tree 2>/dev/null | awk '/\("tocka" "tocka"\)/ {print $1}'); do
    [ "$(_e2e_window_pid "$win")" = "$TOCKA_PID" ] && echo "$win"
  done
}
icon_count_is() { [ "$(tocka_tray_icons | grep -c .)" = "$1" ]; }
# How many colours the icon window shows in the band of its right-most slots, inside the frame
# (new points come in at the right): one while only the frame is drawn, more once the area and
# the line reach there.
inside_colours() {
  local file="$E2E_ROOT/graph-$RANDOM.png" w h
  import -window "$1" "$file" 2>/dev/null || return 1
  read -r w h < <(identify -format '%w %h' "$file")
  convert "$file" -crop "$((w * 14 / 100))x$((h * 70 / 100))+$((w * 77 / 100))+$((h * 20 / 100))" +repage -format '%k' info:
}
graph_has_line() { [ "$(inside_colours "$graph")" -gt 1 ]; }
health_window() { xdotool search --onlyvisible --name '^System Health$' 2>/dev/null | head -n 1; }

a11y_enable
start_tocka
main_icon=$(tray_icon_window) || fail "no tray icon"
icon_count_is 1 || fail "tocka shows $(tocka_tray_icons | grep -c .) tray icons before the graph is on"

# The Health Monitor pane, through "All Tools…".
tray_menu_keys Up Up Up Right Up Return
wait_for 10 settings_window || fail "\"All Tools…\" opened no settings window"
scroll_into_view "Health Monitor"
ui_click "Health Monitor" || fail "the tools overview has no Health Monitor"
ui_click "Show a CPU graph in the panel" --role "check box" || fail "no graph toggle in the pane"
wait_for 5 icon_count_is 2 || fail "turning the graph on added no second tray icon"
graph=$(tocka_tray_icons | grep -vx "$main_icon" | head -n 1)
pass "the graph shows as a second tray icon"

wait_for 40 graph_has_line || fail "the graph drew no line within 40 s ($(inside_colours "$graph") colours inside)"
pass "after two history points the graph draws a line"

read -r gx gy < <(window_center "$graph")
click_at "$gx" "$gy"
wait_for 10 health_window || fail "clicking the graph opened no System Health window"
pass "clicking the graph opens the System Health window"

# Off again, from the pane.
xdotool windowactivate --sync "$(settings_window)" 2>/dev/null
ui_click "Show a CPU graph in the panel" --role "check box" || fail "no graph toggle in the pane"
wait_for 5 icon_count_is 1 || fail "turning the graph off left $(tocka_tray_icons | grep -c .) tray icons"
pass "turning the graph off removes its icon"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
