#!/usr/bin/env bash
# Menu Bar Tidy where the desktop's panel places the tray icons (trayer, the session's tray
# host): its pane says so, naming trayer, with the switch disabled; with "enabled" stored
# nothing is created: trayer still holds tocka's icon alone and the tray menu has no tidy item.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

defaults_set tool.menu-bar-tidy '{"json": {"enabled": true, "autoCollapse": true, "autoCollapseSeconds": 1e300,
  "alwaysHiddenSection": true}}'
a11y_enable
start_tocka

# The icons trayer holds: the windows embedded in its panel (each icon's own client window).
tray_icons() {
  local panel
  panel=$(xwininfo -root -tree 2>/dev/null | awk '/\("panel" "trayer"\)/ {print $1; exit}')
  xwininfo -id "$panel" -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ .*\(".*" ".*"\)' | grep -vc '"trayer")'
}
icons=$(tray_icons)
[ "$icons" = 1 ] || fail "trayer holds $icons icons with \"enabled\" stored, not tocka's one: $(xwininfo -root -tree | grep -A6 trayer)"
tray_icon_window >/dev/null || fail "trayer's one icon is not tocka's"

reason="Not available on this desktop: trayer places the tray icons; tocka cannot hide other programs' icons."
open_tool_pane "Menu Bar Tidy"
ui_wait "$reason" --within "tocka Settings" --timeout 15 >/dev/null || fail "the pane does not say \"$reason\""
ui_has_state "Show the divider and arrow in the menu bar" enabled --within "tocka Settings" --timeout 5 &&
  fail "the switch is enabled although nothing can work"
ui_find "Show the divider and arrow in the menu bar" --within "tocka Settings" --timeout 5 >/dev/null ||
  fail "no switch \"Show the divider and arrow in the menu bar\""
screenshot "$E2E_ROOT/menu-bar-tidy-pane.png"
pass "the pane names trayer and its switch is disabled"
close_settings

# The tray menu: "More Tools" has no tidy item.
tray_menu_keys Up Up Up Right
ui_focus_listen "Hide Menu Bar Icons" 10
# shellcheck disable=SC2046 # one key a word
press_keys $(printf 'Down %.0s' $(seq 1 30))
ui_focus_heard && fail "the tray menu offers \"Hide Menu Bar Icons\""
press_keys Escape Escape
pass "no tidy item in the tray menu and no item of tocka's beside its icon"
stop_tocka
