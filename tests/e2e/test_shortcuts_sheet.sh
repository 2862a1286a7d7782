#!/usr/bin/env bash
# The shortcuts sheet over three apps that publish the same menus three ways: a Qt window read
# through the accessibility tree, a GTK application's menu model (org.gtk.Menus) and the same Qt
# window exporting its menus to a running AppMenu registrar (com.canonical.dbusmenu). For each:
# holding Ctrl+Alt+/ shows the groups and keys ("Ctrl+S" in File), letting go after a second
# hides it. A tap keeps it open with the search field focused; "save" leaves File alone; a star
# adds "Pinned" and stores the pin; Esc gives the app its focus back.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

"$E2E_PYTHON" -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
  fail "GTK 3 for Python is missing (scripts/setup-deps installs gir1.2-gtk-3.0)"

defaults_set tool.shortcuts-sheet '{"json": {"hotKey": {"keyCode": 44, "modifiers": 6144, "display": "Ctrl+Alt+/"}, "pins": {}}}'
a11y_enable
start_tocka
wait_hot_key /

sheet_window() { xdotool search --onlyvisible --name '^Shortcuts Sheet$' 2>/dev/null | head -1; }
sheet_shown() { [ -n "$(sheet_window)" ]; }
sheet_hidden() { ! sheet_shown; }
app_window=""
find_app_window() { app_window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$app_window" ]; }
app_is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$app_window" ]; }
pins_hold() {
  defaults_get tool.shortcuts-sheet 2>/dev/null | "$E2E_PYTHON" -c '
import json, sys
pins = json.load(sys.stdin)["pins"]
sys.exit(0 if any(sys.argv[1] in paths for paths in pins.values()) else 1)' "$1"
}
activate_app() {
  xdotool windowactivate --sync "$app_window" 2>/dev/null
  wait_for 10 app_is_active || fail "$1: its window did not become active"
}

# One app, the whole round: hold, tap, search, pin ITEM (its path File > ITEM), Esc.
check_app() {
  local name=$1 title=$2 item=$3
  wait_for 30 find_app_window "$title" || fail "$name: the window '$title' did not show"
  activate_app "$name"

  xdotool keydown ctrl alt slash
  wait_for 20 sheet_shown || { xdotool keyup slash alt ctrl; fail "$name: holding Ctrl+Alt+/ showed no sheet"; }
  ui_wait "Ctrl+S" --within "Shortcuts Sheet" --timeout 20 >/dev/null ||
    { xdotool keyup slash alt ctrl; fail "$name: the sheet lists no Ctrl+S"; }
  for key in "Ctrl+Shift+S" "Ctrl+Q" "Ctrl+C" "Ctrl+V" "Ctrl+F" "Ctrl+Shift+Delete"; do
    ui_find "$key" --within "Shortcuts Sheet" --timeout 5 >/dev/null ||
      { xdotool keyup slash alt ctrl; fail "$name: the sheet lists no $key"; }
  done
  ui_find "File" --within "Shortcuts Sheet" --timeout 5 >/dev/null || fail "$name: no File group"
  ui_find "Edit" --within "Shortcuts Sheet" --timeout 5 >/dev/null || fail "$name: no Edit group"
  if ui_find "Help" --within "Shortcuts Sheet" --timeout 1 >/dev/null 2>&1; then fail "$name: Help, without shortcuts, has a group"; fi
  ui_find "Release to close · tap to keep open" --within "Shortcuts Sheet" --timeout 5 >/dev/null ||
    fail "$name: the held sheet does not say how it closes"
  sleep 1 # the user holds the key a second
  xdotool keyup slash alt ctrl
  wait_for 10 sheet_hidden || fail "$name: the sheet stayed after letting go"
  pass "$name: held Ctrl+Alt+/ showed File and Edit with Ctrl+S; letting go hid it"

  # A tap: the sheet stays, its search field has the focus.
  activate_app "$name"
  xdotool key ctrl+alt+slash
  wait_for 20 sheet_shown || fail "$name: a tap showed no sheet"
  ui_wait "Esc to close" --within "Shortcuts Sheet" --timeout 20 >/dev/null || fail "$name: the tapped sheet did not stay"
  wait_for 20 ui_has_state "Search shortcuts" focused || fail "$name: the search field has no focus"
  type_keys save
  search_reads_save() { [ "$(ui_text "Search shortcuts" --within "Shortcuts Sheet")" = save ]; }
  wait_for 20 search_reads_save ||
    fail "$name: typing 'save' left '$(ui_text "Search shortcuts" --within "Shortcuts Sheet")' in the search field"
  ui_gone "Edit" --within "Shortcuts Sheet" --timeout 20 || fail "$name: 'save' left the Edit group"
  ui_wait "File" --within "Shortcuts Sheet" --timeout 20 >/dev/null || fail "$name: 'save' took File away"
  ui_click "Pin $item" --within "Shortcuts Sheet" || fail "$name: no star for $item"
  ui_wait "Unpin $item" --within "Shortcuts Sheet" --timeout 20 >/dev/null || fail "$name: the star did not turn"
  ui_wait "Pinned" --within "Shortcuts Sheet" --timeout 20 >/dev/null || fail "$name: the star added no Pinned group"
  wait_for 10 pins_hold "File > $item" || fail "$name: the pin was not stored"
  # The click on the star leaves the focus with the sheet; Esc closes it.
  ui_click "Search shortcuts" >/dev/null
  press_keys Escape
  wait_for 10 sheet_hidden || fail "$name: Esc left the sheet open"
  wait_for 10 app_is_active || fail "$name: Esc did not give the app its focus back (active: $(xdotool getactivewindow))"
  pass "$name: a tap kept the sheet; 'save' left File; the star pinned File > $item; Esc gave the focus back"
}

# ---------------------------------------------------------------- Qt window, accessibility tree
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$TOCKA_BUILD_DIR/bin/tocka_test_menu_window" \
  >"$E2E_LOG_DIR/menu-window-atspi.log" 2>&1 &
qt_pid=$!
_e2e_started_pids+=("$qt_pid")
check_app "Qt (accessibility)" tocka-menu-window Save
kill "$qt_pid" 2>/dev/null
wait_for 10 bash -c "! kill -0 $qt_pid 2>/dev/null"

# ---------------------------------------------------------------- GTK menu model
"$E2E_PYTHON" "$(dirname "$0")/tools/gtk_menu_app.py" >"$E2E_LOG_DIR/gtk-menus.log" 2>&1 &
gtk_pid=$!
_e2e_started_pids+=("$gtk_pid")
wait_for 30 find_app_window tocka-gtk-menus || fail "the GTK window did not show"
[ -n "$(xprop -id "$app_window" _GTK_MENUBAR_OBJECT_PATH 2>/dev/null | grep -o '"/.*"')" ] ||
  fail "the GTK window names no menu model"
check_app "GTK (org.gtk.Menus)" tocka-gtk-menus Save
kill "$gtk_pid" 2>/dev/null

# ---------------------------------------------------------------- Qt window, D-Bus menu
# Started with the desktop's accessibility off, the window is not in the accessibility tree
# (tocka, started before, stays there): only its D-Bus menu can answer. Its pin of the first
# round is its own again: the same app.
a11y_disable
# Our own registrar: the one desktops ship quits after ten idle seconds, forgetting the window.
registrar_log="$E2E_LOG_DIR/appmenu-registrar.log"
"$E2E_PYTHON" "$E2E_TOOLS/appmenu_registrar.py" >"$registrar_log" 2>&1 &
_e2e_started_pids+=("$!")
registrar_up() { grep -qx ready "$registrar_log"; }
wait_for 20 registrar_up || fail "the AppMenu registrar did not start: $(cat "$registrar_log")"
QT_QPA_PLATFORM=xcb "$TOCKA_BUILD_DIR/bin/tocka_test_menu_window" >"$E2E_LOG_DIR/menu-window-dbus.log" 2>&1 &
_e2e_started_pids+=("$!")
wait_for 30 find_app_window tocka-menu-window || fail "the Qt window did not show with the registrar"
menu_registered() {
  dbus-send --session --print-reply --dest=com.canonical.AppMenu.Registrar /com/canonical/AppMenu/Registrar \
    com.canonical.AppMenu.Registrar.GetMenuForWindow "uint32:$((app_window))" 2>/dev/null | grep -q 'object path "/'
}
wait_for 20 menu_registered || fail "the Qt window did not register its menus with the registrar"
check_app "Qt (D-Bus menu)" tocka-menu-window "Save As…"

stop_tocka
