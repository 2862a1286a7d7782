#!/usr/bin/env bash
# The screenshot studio from the tray: "Capture Full Screen" (More Tools) opens the editor
# "Screenshot — 1280 × 800" at once; an editor without marks closes on Escape without asking.
# shellcheck source=tests/e2e/lib.sh disable=SC2119
source "$(dirname "$0")/lib.sh"

a11y_enable
start_tocka
editor_named() { xdotool search --onlyvisible --name "^Screenshot — $1\$" 2>/dev/null | head -1; }
no_editor() { ! xdotool search --onlyvisible --name '^Screenshot — ' >/dev/null 2>&1; }

# "More Tools" (Up Up Up from the bottom) → the studio's "Capture Full Screen".
tray_menu_keys Up Up Up Right $(more_tools_downs "Capture Full Screen") Return
wait_for 20 editor_named "1280 × 800" || fail "\"Capture Full Screen\" opened no \"Screenshot — 1280 × 800\""
ui_wait "Screenshot canvas" --state focused || fail "the full-screen editor's canvas did not take the keyboard"
whole=$(editor_named "1280 × 800")
xdotool key --window "$whole" Escape
wait_for 10 no_editor || fail "Escape left the unmarked editor open"
pass "the tray's \"Capture Full Screen\" opened \"Screenshot — 1280 × 800\"; Escape closed it without asking"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
