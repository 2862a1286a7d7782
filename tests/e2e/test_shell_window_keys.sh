#!/usr/bin/env bash
# The keys a new user tries in tocka's own windows, pressed with xdotool as a person would:
#   - Escape closes "Welcome to tocka", "What's New in tocka", "Record Screen", the "Modes"
#     dashboard and the settings window;
#   - the shortcuts the tray menu shows work: Ctrl+, opens the settings while the menu is open
#     and while one of tocka's windows is active; Ctrl+Q quits from a window and from the open
#     menu, with exit code 0.
# Screenshots of each window before its Escape are kept with the logs.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"
export E2E_FIRST_LAUNCH=1 # the welcome opens on the first start

# The visible window titled exactly TITLE (a window id), or nothing.
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .; }
untitled() { ! titled "$1" >/dev/null; }
settings_shown() { titled 'tocka Settings' >/dev/null; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Activates the window titled TITLE, keeps a screenshot and presses Escape in it; the window
# must close.
escape_closes() {
  local title=$1 shot=$2 win
  wait_for 15 titled "$title" >/dev/null || fail "no \"$title\" window"
  win=$(titled "$title")
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  wait_for 5 active_is "$win" || fail "\"$title\" did not become the active window"
  screenshot "$E2E_LOG_DIR/$shot.png"
  xdotool key --clearmodifiers Escape
  wait_for 10 untitled "$title" || fail "Escape did not close \"$title\""
  tocka_running || fail "Escape in \"$title\" ended tocka"
}

a11y_enable
start_tocka
escape_closes 'Welcome to tocka' keys-welcome
pass "Escape closes the welcome window"

# From the bottom of the tray menu: "Quit tocka", "Settings…" (the greyed update item is passed
# over), "More Tools", "What's New…".
tray_menu_keys Up Up Up Up Return
escape_closes "What's New in tocka" keys-whats-new
pass "Escape closes What's New"

# From the top: the engine switch, "Sound", "Haptics", "Ripple", "Record Screen…".
tray_menu_keys Down Down Down Down Down Return
escape_closes 'Record Screen' keys-record-screen
pass "Escape closes the Record Screen panel"

# "More Tools" → its fifth item, "Mode" → up from its first item to its last, "Modes Dashboard…".
tray_menu_keys Up Up Up Right Down Down Down Down Right Up Return
escape_closes 'Modes' keys-modes
pass "Escape closes the Modes dashboard"

# Ctrl+, while the menu is open: the menu closes and the settings open.
settings_shown && fail "a settings window is open before asking for one"
tray_menu_keys ctrl+comma
wait_for 15 settings_shown || fail "Ctrl+, in the open tray menu opened no settings window"
wait_for 5 tray_menu_closed || fail "the tray menu stayed open after Ctrl+,"
escape_closes 'tocka Settings' keys-settings
pass "Ctrl+, opens the settings from the open menu, and Escape closes them"

# Ctrl+, in one of tocka's windows (What's New).
tray_menu_keys Up Up Up Up Return
wait_for 15 titled "What's New in tocka" >/dev/null || fail "no What's New window"
xdotool windowactivate --sync "$(titled "What's New in tocka")" >/dev/null 2>&1
xdotool key --clearmodifiers ctrl+comma
wait_for 15 settings_shown || fail "Ctrl+, in the What's New window opened no settings window"
pass "Ctrl+, opens the settings from one of tocka's windows"

# Ctrl+Q in one of tocka's windows quits.
xdotool windowactivate --sync "$(titled 'tocka Settings')" >/dev/null 2>&1
xdotool key --clearmodifiers ctrl+q
wait_tocka_exit 30 || fail "Ctrl+Q in the settings window did not quit tocka"
[ "$TOCKA_EXIT" = 0 ] || fail "Ctrl+Q ended tocka with $TOCKA_EXIT"
pass "Ctrl+Q in the settings window quits tocka"

# Ctrl+Q while the menu is open quits.
start_tocka
wait_for 15 tray_icon_window >/dev/null || fail "no tray icon after the second start"
tray_menu_keys ctrl+q
wait_tocka_exit 30 || fail "Ctrl+Q in the open tray menu did not quit tocka"
[ "$TOCKA_EXIT" = 0 ] || fail "Ctrl+Q from the menu ended tocka with $TOCKA_EXIT"
pass "Ctrl+Q in the open tray menu quits tocka"
