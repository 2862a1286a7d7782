#!/usr/bin/env bash
# App Uninstaller with an AppImage (a copy of xterm carrying the type-2 AppImage magic "AI\x02"
# at byte 8) in ~/Applications, the user's desktop entry for it and five leftovers, four named
# by the entry's id or name (ticked) and one only looking related (~/.local/state/Example):
#   - with the AppImage running, the pane says so, the move button is disabled; "Quit Example"
#     closes its window, and then the move is allowed;
#   - the move, confirmed, says "Moved “Example” to the Trash with 4 leftover items."; the
#     AppImage, the entry and the four ticked leftovers are in the Trash, the fifth is untouched;
#   - xterm's own entry gets the package answer ("sudo apt remove xterm") and a disabled button.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

app="$HOME/Applications/Example.AppImage"
entry="$XDG_DATA_HOME/applications/com.example.Example.desktop"
mkdir -p "$HOME/Applications" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME/autostart" \
  "$XDG_DATA_HOME/com.example.Example" "$XDG_CACHE_HOME/Example" "$XDG_CONFIG_HOME/com.example.Example" \
  "$XDG_STATE_HOME/Example"
cp "$(command -v xterm)" "$app"
printf 'AI\002' | dd of="$app" bs=1 seek=8 conv=notrunc status=none
chmod +x "$app"
cat >"$entry" <<ENTRY
[Desktop Entry]
Type=Application
Name=Example
Exec="$app" %U
X-AppImage-Version=1.2.3
ENTRY
head -c 300000 /dev/urandom >"$XDG_DATA_HOME/com.example.Example/library.db"
head -c 200000 /dev/urandom >"$XDG_CACHE_HOME/Example/blob"
echo 'theme=dark' >"$XDG_CONFIG_HOME/com.example.Example/settings.ini"
cp "$entry" "$XDG_CONFIG_HOME/autostart/com.example.Example.desktop"
echo 'window=1' >"$XDG_STATE_HOME/Example/state"
leftovers=("$XDG_DATA_HOME/com.example.Example" "$XDG_CACHE_HOME/Example" "$XDG_CONFIG_HOME/com.example.Example"
  "$XDG_CONFIG_HOME/autostart/com.example.Example.desktop")

"$app" -T "Example running" -geometry 40x8+600+400 -e sleep 600 >>"$E2E_LOG_DIR/example.log" 2>&1 &
example_pid=$!
_e2e_started_pids+=("$example_pid")
example_window() { xdotool search --sync --onlyvisible --pid "$example_pid" 2>/dev/null | head -n 1 | grep -q .; }
wait_for 20 example_window || fail "the AppImage's window did not show up"
[ "$(readlink "/proc/$example_pid/exe")" = "$app" ] || fail "the AppImage does not run as itself"

a11y_enable
start_tocka
open_tool_pane "App Uninstaller"

choose_app() { # NAME
  ui_click "Choose App…" || ui_click "Choose Another…" || fail "no \"Choose App…\" button"
  ui_wait "Installed apps" >/dev/null || fail "the app chooser did not open"
  ui_click "Filter apps" || fail "no filter in the chooser"
  type_keys "$1"
  ui_click "$1" --role "list item" --within "Choose App" || fail "the chooser does not list \"$1\""
  ui_click "OK" --within "Choose App" || fail "no OK in the chooser"
  ui_gone "Installed apps" || fail "the chooser stayed open"
}

# ---------------------------------------------------------------- running: Quit, then allowed
choose_app Example
ui_wait "This app is running. Quit it first." >/dev/null || fail "the running AppImage is not said to be running"
ui_wait "Move App and 4 Leftovers to Trash" --role "push button" >/dev/null ||
  fail "the four ticked leftovers are not counted on the move button"
ui_has_state "Move App and 4 Leftovers to Trash" enabled --role "push button" &&
  fail "the move button is enabled while the app runs"
ui_has_state "Example, ~/.cache" checked --role "check box" >/dev/null || fail "the cache leftover is not ticked"
ui_has_state "Example, ~/.local/state · looks related" checked --role "check box" &&
  fail "the leftover that only looks related (~/.local/state/Example) is ticked"
screenshot "$E2E_LOG_DIR/app-uninstaller-running.png"
pass "the running AppImage shows \"This app is running. Quit it first.\" and the move button is disabled"

ui_click "Quit Example" || fail "no \"Quit Example\" button"
process_gone() { ! kill -0 "$example_pid" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$example_pid/stat" 2>/dev/null)" = Z ]; }
wait_for 20 process_gone || fail "\"Quit Example\" did not end the AppImage"
ui_gone "This app is running. Quit it first." || fail "the running message stayed after the app quit"
ui_wait "Move App and 4 Leftovers to Trash" --role "push button" --state enabled >/dev/null ||
  fail "the move button did not become enabled after the app quit"
pass "\"Quit Example\" closed its window and the move became allowed"

# ---------------------------------------------------------------- the move
ui_click "Move App and 4 Leftovers to Trash" --role "push button" || fail "could not press the move button"
ui_wait "Move “Example” to the Trash?" >/dev/null || fail "no confirmation"
ui_click "Move to Trash" --role "push button" --within "Move to Trash" || fail "no \"Move to Trash\" in the confirmation"
ui_wait "Moved “Example” to the Trash with 4 leftover items." >/dev/null || fail "no result line after the move"
[ ! -e "$app" ] && [ ! -e "$entry" ] || fail "the AppImage or its entry is still in place"
for item in "${leftovers[@]}"; do [ ! -e "$item" ] || fail "a ticked leftover stayed: $item"; done
[ -f "$XDG_STATE_HOME/Example/state" ] || fail "the unticked leftover was moved"
trash="$XDG_DATA_HOME/Trash"
for name in Example.AppImage com.example.Example.desktop com.example.Example Example; do
  [ -e "$trash/files/$name" ] || ls "$trash/files" | grep -q "^$name" || fail "$name is not in the Trash: $(ls "$trash/files")"
done
grep -q "^Path=$HOME/Applications/Example.AppImage$" "$trash"/info/Example.AppImage*.trashinfo ||
  fail "the AppImage's trash info does not name its place"
pass "Moved “Example” to the Trash with 4 leftover items; the unticked one stayed"

# ---------------------------------------------------------------- a system app
choose_app XTerm
ui_wait "This app was installed for the whole system; tocka can't remove it." >/dev/null ||
  fail "xterm's entry is not refused as a system app"
ui_wait "To remove it, run “sudo apt remove xterm” in a terminal." >/dev/null ||
  fail "no package answer for xterm"
ui_has_state "Move to Trash" enabled --role "push button" && fail "the move button is enabled for a system app"
screenshot "$E2E_LOG_DIR/app-uninstaller-system.png"
pass "xterm's entry: the package answer, the button disabled"
