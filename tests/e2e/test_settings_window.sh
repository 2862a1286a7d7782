#!/usr/bin/env bash
# The settings window's shell, reached from the tray menu as a person would:
#   - "Settings…" opens one window, on General with General highlighted;
#   - "More Tools" › "All Tools…" shows the tools overview: a card per tool category;
#   - a tool's row there shows its pane and highlights its sidebar row;
#   - closed and opened again, the window shows what it showed last.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

settings_count() { xdotool search --onlyvisible --name '^tocka Settings$' 2>/dev/null | wc -l; }
# Opens the tray menu and presses KEYS in it. Qt does not expose popup menus over AT-SPI, so the
# menu is walked from its end as a keyboard user would: "Quit tocka", then "Check for Updates…"
# (passed over while update checks are unavailable), "Settings…", then "More Tools", whose last
# entry is "All Tools…".
tray_keys() {
  local icon x y
  wait_for 5 tray_menu_closed || fail "a menu of tocka is still open"
  icon=$(tray_icon_window) || fail "no tocka icon inside the tray host"
  read -r x y < <(window_center "$icon") || fail "no geometry for the tray icon"
  click_at "$x" "$y"
  wait_for 5 tray_menu >/dev/null || fail "clicking the tray icon opened no menu"
  press_keys "$@"
}
open_from_tray() { tray_keys Up Up Return; }
all_tools_from_tray() { tray_keys Up Up Up Right Up Return; }
page_is() { ui_find "$1" --role label --within "tocka Settings" >/dev/null 2>&1; }

a11y_enable
start_tocka
open_from_tray
wait_for 10 settings_window >/dev/null || fail "\"Settings…\" opened no window"
ui_wait "General" --state selected || fail "General is not highlighted in a fresh window"
page_is "General" || fail "the page title is not General"
open_from_tray
sleep 1
[ "$(settings_count)" = 1 ] || fail "a second \"Settings…\" made $(settings_count) windows"
pass "\"Settings…\" opens one window on General"

all_tools_from_tray
wait_for 10 page_is "More Tools" || fail "\"All Tools…\" did not show the tools overview"
for category in "Capture" "Keyboard & Text" "System & Windows" "Focus" "Utilities" "AI"; do
  ui_find "$category" --within "tocka Settings" >/dev/null || fail "the overview has no card \"$category\""
done
ui_wait "All Tools" --state selected || fail "\"All Tools\" is not highlighted"
pass "\"All Tools…\" shows a card per tool category"

ui_click "Teleprompter" --role "push button" --within "tocka Settings" || fail "no \"Teleprompter\" row in the overview"
wait_for 10 page_is "Teleprompter" || fail "the Teleprompter row did not show its pane"
ui_wait "Teleprompter" --state selected || fail "the Teleprompter sidebar row is not highlighted"
pass "a tool's row shows its pane"

xdotool windowactivate --sync "$(settings_window)" key --clearmodifiers alt+F4
wait_for 10 eval '[ "$(settings_count)" = 0 ]' || fail "the settings window did not close"
open_from_tray
wait_for 10 settings_window >/dev/null || fail "\"Settings…\" did not open the window again"
wait_for 10 page_is "Teleprompter" || fail "reopened, the window does not show Teleprompter again"
pass "reopening keeps the selection"

screenshot "$E2E_ROOT/window.png"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
