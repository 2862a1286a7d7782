#!/usr/bin/env bash
# The screenshot studio from the tray: "Capture Full Screen" (More Tools) opens the editor
# "Screenshot — 1280 × 800" at once; an editor without marks closes on Escape without asking.
# After that, the area overlay (its hot key, then the tray's "Capture Area") still takes the
# keyboard: Escape ends it without an editor.
# shellcheck source=tests/e2e/lib.sh disable=SC2119
source "$(dirname "$0")/lib.sh"

# Ctrl+Alt+A: the Mac key code of A (0), control 4096 + option 2048.
defaults_set tool.screenshot-studio '{"json": {"areaHotKey": {"keyCode": 0, "modifiers": 6144, "display": "Ctrl+Alt+A"}}}'
a11y_enable
start_tocka
wait_hot_key a
editor_named() { xdotool search --onlyvisible --name "^Screenshot — $1\$" 2>/dev/null | head -1; }
no_editor() { ! xdotool search --onlyvisible --name '^Screenshot — ' >/dev/null 2>&1; }
overlay_hint="Drag to capture an area · Esc to cancel"

# "More Tools" (Up Up Up from the bottom) → the studio's "Capture Full Screen".
tray_menu_keys Up Up Up Right $(more_tools_downs "Capture Full Screen") Return
wait_for 20 editor_named "1280 × 800" || fail "\"Capture Full Screen\" opened no \"Screenshot — 1280 × 800\""
ui_wait "Screenshot canvas" --state focused || fail "the full-screen editor's canvas did not take the keyboard"
whole=$(editor_named "1280 × 800")
press_keys_in "$whole" Escape
wait_for 10 no_editor || fail "Escape left the unmarked editor open"
pass "the tray's \"Capture Full Screen\" opened \"Screenshot — 1280 × 800\"; Escape closed it without asking"

pointer_to 300 300
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" --state focused || fail "after the tray capture, Ctrl+Alt+A showed no focused overlay"
xdotool key Escape
ui_gone "$overlay_hint" || fail "after the tray capture, Escape left the area overlay up"
no_editor || fail "Escape over the area overlay opened an editor"
pass "after the tray capture the area hot key's overlay ends on Escape"

tray_menu_keys Up Up Up Right $(more_tools_downs "Capture Area") Return
ui_wait "$overlay_hint" --state focused || fail "the tray's \"Capture Area\" showed no focused overlay"
tray_menu_closed || fail "the tray menu is still open over the area overlay"
xdotool key Escape
ui_gone "$overlay_hint" || fail "Escape left the overlay of the tray's \"Capture Area\" up"
no_editor || fail "Escape over the tray's area overlay opened an editor"
pass "the tray's \"Capture Area\" overlay ends on Escape without an editor"

# And once more by the hot key, after an overlay started from the tray.
xdotool key ctrl+alt+a
ui_wait "$overlay_hint" --state focused || fail "after the tray's area overlay, Ctrl+Alt+A showed no focused overlay"
xdotool key Escape
ui_gone "$overlay_hint" || fail "after the tray's area overlay, Escape left the hot key's overlay up"
pass "after the tray's area overlay, the hot key's overlay still ends on Escape"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
