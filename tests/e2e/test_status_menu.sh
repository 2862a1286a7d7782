#!/usr/bin/env bash
# The tray menu, driven by the keyboard as a user would: its first item is the engine switch,
# then the sounds, haptics and ripple; "More Tools" ends with "All Tools…", which opens the
# settings; a second plain launch opens the settings too. Each check reads what the choice
# changed: the stored preferences or the window that opened.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

# One field of the stored preferences record, as Python prints it.
prefs_field() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin).get(sys.argv[1]))' "$1"
}
prefs_field_is() { [ "$(prefs_field "$1")" = "$2" ]; }
settings_window() { xdotool search --onlyvisible --name '^tocka Settings$' 2>/dev/null | head -1; }
settings_open() { [ -n "$(settings_window)" ]; }
settings_closed() { ! settings_open; }
# Opens the tray menu and presses KEYS in it.
menu_keys() {
  wait_for 5 tray_menu_closed || fail "a menu of tocka is still open"
  click_at "$icon_x" "$icon_y"
  wait_for 5 tray_menu >/dev/null || fail "clicking the tray icon opened no menu"
  press_keys "$@"
}

# Stored defaults to compare against: the switches as the app starts with them.
prefs_set '{"enabled": true, "hapticsEnabled": true, "rippleEnabled": true, "soundID": "snap/flint"}'
start_tocka
icon=$(tray_icon_window) || fail "no tocka icon inside the tray host"
read -r icon_x icon_y < <(window_center "$icon") || fail "no geometry for the tray icon"

# The first item is the engine switch; the next opening is built afresh and switches back.
menu_keys Down Return
wait_for 5 prefs_field_is enabled False || fail "the menu's first item did not switch tocka off (enabled: $(prefs_field enabled))"
menu_keys Down Return
wait_for 5 prefs_field_is enabled True || fail "the rebuilt menu's first item did not switch tocka on again"
pass "the first item is the engine switch, and it works at every opening"

# After the switch and the "Sound" submenu come "Haptics" and "Ripple".
menu_keys Down Down Down Return
wait_for 5 prefs_field_is hapticsEnabled False || fail "the third item did not switch haptics off"
menu_keys Down Down Down Down Return
wait_for 5 prefs_field_is rippleEnabled False || fail "the fourth item did not switch the ripple off"
prefs_field_is enabled True || fail "choosing haptics or ripple changed the engine switch"
pass "Haptics and Ripple come after the engine switch and the sound"

# "Sound" opens the families; the first family's second click sound becomes the sound.
second=$("$E2E_PYTHON" - "$TOCKA_SHARE_DIR/Sounds/catalog.json" <<'PY'
import json, sys
catalog = json.load(open(sys.argv[1], encoding="utf-8"))
family = catalog["families"][0]["id"]
print([s["id"] for s in catalog["sounds"] if s["kind"] == "click" and s["family"] == family][1])
PY
) || fail "could not read the sound catalog"
menu_keys Down Down Right Right Down Return
wait_for 5 prefs_field_is soundID "$second" || fail "the sound menu did not choose $second (soundID: $(prefs_field soundID))"
pass "the sound menu lists the families with their sounds and chose $second"

# From the bottom: "Quit tocka", then (the update check being unavailable without a feed, it is
# passed over) "Settings…", then "More Tools", whose last entry is "All Tools…".
settings_closed || fail "a settings window is open before asking for one"
menu_keys Up Up Up Right Up Return
wait_for 5 settings_open || fail "\"All Tools…\" in \"More Tools\" opened no settings window"
tocka_running || fail "tocka ended instead of opening the settings"
pass "\"More Tools\" ends with \"All Tools…\", which opens the settings window"

# Closed, the window is forgotten; a second plain launch opens it again.
xdotool windowactivate --sync "$(settings_window)" key --clearmodifiers alt+F4
wait_for 5 settings_closed || fail "the settings window did not close"
timeout 10 "$TOCKA_BIN" >"$E2E_LOG_DIR/second-launch.log" 2>&1 || fail "the second launch failed: $(cat "$E2E_LOG_DIR/second-launch.log")"
wait_for 5 settings_open || fail "a second plain launch did not open the settings window"
[ "$(xdotool search --onlyvisible --name '^tocka Settings$' | wc -l)" = 1 ] || fail "more than one settings window"
pass "a second plain launch opens the settings window"

# The icon reads on a light panel and on a dark one: the tray host is started again with each
# background, and the icon's pixels that stand out of the panel (contrast 3:1 or more) are
# counted in a screenshot. tocka's palette is the same for both, so on one of the two panels
# the icon's ink is of the panel's own tone; only its halo keeps it legible there.
# The tray host names no pid on its window: it is the trayer whose display is this session's.
trayer_pid() {
  local pid
  for pid in $(pgrep -x trayer); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && { echo "$pid"; return 0; }
  done
  return 1
}
no_trayer() { ! xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")'; }
for panel in light:0xf2f2f2 dark:0x1e1e1e; do
  tone=${panel%%:*}
  pid=$(trayer_pid) || fail "no pid for the tray host"
  [ -n "$pid" ] || fail "the tray host names no pid"
  kill "$pid"
  wait_for 10 no_trayer || fail "the tray host did not go"
  trayer --edge top --align right --widthtype request --height 24 --transparent true --alpha 0 \
    --tint "${panel#*:}" >>"$E2E_LOG_DIR/trayer-$tone.log" 2>&1 &
  _e2e_started_pids+=($!)
  wait_for 15 tray_icon_window || fail "tocka's icon did not come back into the $tone tray host"
  icon=$(tray_icon_window)
  read -r icon_x icon_y < <(window_center "$icon") || fail "no geometry for the tray icon"
  # The icon is drawn once the host shows it; read until it stands out or time runs out.
  icon_reads() {
    screenshot "$E2E_LOG_DIR/tray-icon-$tone.png" || return 1
    read -r standing _ _ < <("$E2E_PYTHON" "$E2E_TOOLS/colorscan.py" "$E2E_LOG_DIR/tray-icon-$tone.png" \
      "$icon_x" "$icon_y" 11 - --contrast 3)
    [ "${standing:-0}" -ge 25 ]
  }
  wait_for 15 icon_reads ||
    fail "on a $tone panel only ${standing:-0} pixels of tocka's icon stand out of the panel (tray-icon-$tone.png)"
  pass "on a $tone panel $standing pixels of tocka's icon stand out of the panel"
done

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
