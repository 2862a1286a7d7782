#!/usr/bin/env bash
# The mode editor in the Modes pane: "Add a mode" adds a mode whose typed name and recorded hot
# key land in "tool.modes" (the hot key then switches it on); the wheel scrolls the page to its
# end, where "Delete mode" and "Add a mode" show whole; "Delete mode" asks first: Cancel keeps
# the mode, confirming removes the mode and its hot key.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

win="tocka Settings"
name="Standup $RANDOM"

# Prints a value of the stored "tool.modes" worked out by a Python expression over `r` (the
# record), `custom` (its added modes) and `keys` (its hot keys).
modes_q() {
  defaults_get tool.modes 2>/dev/null | "$E2E_PYTHON" -c '
import json, sys
r = json.load(sys.stdin)
custom, keys = r.get("custom", []), r.get("hotKeys", {})
print(eval(sys.argv[1]))' "$1"
}
custom_named() { modes_q "' '.join(m[\"id\"] for m in custom if m[\"name\"] == \"$1\")"; }
has_custom_named() { [ -n "$(custom_named "$1")" ]; }
hot_key_of() { modes_q "json.dumps(keys.get(\"$1\"), sort_keys=True)"; }
has_hot_key() { [ "$(hot_key_of "$1")" != null ]; }
active_is() { [ "$(modes_q 'r.get("state", {}).get("activeID")')" = "$1" ]; }
custom_count() { modes_q 'len(custom)'; }
one_added() { [ "$(custom_count)" = 1 ]; }
gone() { [ "$(modes_q "[m for m in custom if m[\"id\"] == \"$1\"] == [] and \"$1\" not in keys")" = True ]; }

# The Modes pane: "More Tools" in the sidebar opened (with "*", every group under it), then its
# "Modes" row, chosen by typing its name when it is scrolled out of view.
open_modes_pane() {
  open_settings
  ui_click "More Tools" --within Sidebar || fail "no \"More Tools\" row in the settings sidebar"
  press_keys asterisk
  if ! ui_click "Modes" --within Sidebar --timeout 5 2>/dev/null; then
    type_keys Modes
  fi
  ui_wait "Add a mode" --role "push button" --within "$win" >/dev/null || fail "the sidebar's \"Modes\" opened no Modes pane"
}

a11y_enable
start_tocka
open_modes_pane
ui_click "Add a mode" --role "push button" --within "$win" || fail "the Modes pane shows no \"Add a mode\""
wait_for 5 one_added || fail "\"Add a mode\" stored $(custom_count) added modes, not 1"

# The new mode's editor is open: type its name.
ui_click "Name" --within "$win" || fail "the new mode's editor shows no \"Name\" field"
press_keys ctrl+a
type_keys "$name"
wait_for 5 has_custom_named "$name" || fail "the typed name \"$name\" did not land in tool.modes: $(defaults_get tool.modes)"
id=$(custom_named "$name")
pass "\"Add a mode\" and a typed name store the mode \"$name\" ($id) in tool.modes"

# Record Ctrl+Alt+U as its hot key.
scroll_into_view "Hotkey" --role "push button" --within "$win"
ui_click "Hotkey" --role "push button" --within "$win" || fail "the editor shows no \"Hotkey\" button"
ui_wait "Press keys…" --within "$win" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+alt+u
wait_for 5 has_hot_key "$id" || fail "recording Ctrl+Alt+U stored no hot key for $id: $(defaults_get tool.modes)"
ui_find "Hotkey problem" --within "$win" --timeout 1 >/dev/null 2>&1 &&
  fail "the hot key field shows a problem: $(ui_text "Hotkey problem" --within "$win")"
key=$(hot_key_of "$id")
xdotool key ctrl+alt+u
wait_for 5 active_is "$id" || fail "the recorded Ctrl+Alt+U did not switch \"$name\" on"
xdotool key ctrl+alt+u
wait_for 5 active_is None || fail "a second Ctrl+Alt+U did not switch \"$name\" off"
pass "the recorded hot key lands in tool.modes ($key) and switches the mode on and off"

# The wheel over the page (and over the editor's controls, which stay as they were) scrolls it
# to its end: "Delete mode" and "Add a mode" under the open editor both show whole in the window.
icon_before=$(modes_q "[m.get(\"symbol\") for m in custom if m[\"id\"] == \"$id\"]")
read -r wx wy ww wh < <(ui_find "$win") || fail "no settings window on the accessibility bus"
wheel_to_end() {
  pointer_to $((wx + ww / 2 + 150)) $((wy + wh / 2))
  xdotool click --repeat 10 --delay 30 5
  both_shown
}
shown_whole() {
  local x y w h
  read -r x y w h < <(ui_find "$1" --role "push button" --within "$win" --in-view --timeout 1 2>/dev/null) &&
    [ -n "$h" ] && [ "$x" -ge "$wx" ] && [ "$y" -ge "$wy" ] && [ $((x + w)) -le $((wx + ww)) ] && [ $((y + h)) -le $((wy + wh)) ]
}
both_shown() { shown_whole "Delete mode" && shown_whole "Add a mode"; }
wait_for 30 wheel_to_end ||
  fail "the wheel does not bring \"Delete mode\" and \"Add a mode\" into the window (${ww}x$wh at $wx,$wy): $(ui_find "Delete mode" --within "$win" --timeout 1) / $(ui_find "Add a mode" --within "$win" --timeout 1)"
[ "$(modes_q "[m.get(\"symbol\") for m in custom if m[\"id\"] == \"$id\"]")" = "$icon_before" ] ||
  fail "scrolling with the wheel changed the mode's icon"
pass "the wheel scrolls the page to its end: \"Delete mode\" and \"Add a mode\" show whole under the open editor"

# "Delete mode" asks first, in a box titled "Delete Mode" with the question in it; Cancel keeps
# the mode and its key.
ask_delete() {
  ui_click "Delete mode" --role "push button" --within "$win" || fail "could not click \"Delete mode\""
  ui_wait "Delete the mode “$name”?" --within "Delete Mode" >/dev/null ||
    fail "\"Delete mode\" asked nothing (or not \"Delete the mode “$name”?\" in a box titled \"Delete Mode\")"
}
ask_delete
screenshot "$E2E_LOG_DIR/mode-delete-question.png"
ui_click "Cancel" --role "push button" --within "Delete Mode" || fail "the question has no Cancel"
ui_gone "Cancel" --within "Delete Mode" --timeout 10 >/dev/null || fail "Cancel did not close the question"
[ "$(custom_count)" = 1 ] && ! gone "$id" || fail "Cancel deleted the mode: $(defaults_get tool.modes)"
ui_find "$name" --within "$win" --timeout 5 >/dev/null || fail "after Cancel the Modes pane no longer lists \"$name\""
pass "\"Delete mode\" asks first, and Cancel keeps the mode and its hot key"

ask_delete
ui_click "Delete mode" --role "push button" --within "Delete Mode" || fail "the question has no \"Delete mode\" button"
wait_for 5 gone "$id" || fail "after \"Delete mode\" tool.modes still holds $id or its hot key: $(defaults_get tool.modes)"
ui_gone "$name" --within "$win" --timeout 5 >/dev/null || fail "the Modes pane still lists \"$name\""
xdotool key ctrl+alt+u
sleep 1 # nothing to wait for: the key must not switch anything on
active_is None || fail "after deleting \"$name\" Ctrl+Alt+U still switched a mode on"
pass "\"Delete mode\" removes the mode and its hot key from tool.modes and the pane; the key does nothing"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
