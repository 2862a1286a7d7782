#!/usr/bin/env bash
# App Uninstaller, choosing by drag and drop: an AppImage (a copy of xterm carrying the type-2
# AppImage magic "AI\x02" at byte 8) with its desktop entry and one cache leftover is dragged
# from another window (tocka_test_drag_source) onto "Drop an app here" with real
# pointer presses and moves; the pane then shows the app with its leftover ticked.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

app="$HOME/Applications/Example.AppImage"
mkdir -p "$HOME/Applications" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME/Example"
cp "$(command -v xterm)" "$app"
printf 'AI\002' | dd of="$app" bs=1 seek=8 conv=notrunc status=none
chmod +x "$app"
cat >"$XDG_DATA_HOME/applications/com.example.Example.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Example
Exec="$app" %U
ENTRY
head -c 200000 /dev/urandom >"$XDG_CACHE_HOME/Example/blob"

helper="${TOCKA_BUILD_DIR:?}/bin/tocka_test_drag_source"
[ -x "$helper" ] || fail "no drag source at $helper"

a11y_enable
start_tocka
open_tool_pane "App Uninstaller"
read -r zx zy zw zh < <(ui_find "Drop an app here" --in-view)
[ -n "${zh:-}" ] || fail "no \"Drop an app here\" zone"

QT_QPA_PLATFORM=xcb "$helper" "$app" >>"$E2E_LOG_DIR/drag_source.log" 2>&1 &
_e2e_started_pids+=("$!")
source_window() { xdotool search --onlyvisible --name '^Drag source$' 2>/dev/null | head -n 1 | grep .; }
wait_for 20 source_window || fail "the drag source's window did not show up"
read -r sw sh < <(xdotool getdisplaygeometry)
win=$(source_window)
xdotool windowmove --sync "$win" $((sw - 220)) $((sh - 200)) && xdotool windowactivate --sync "$win" >/dev/null 2>&1
eval "$(xdotool getwindowgeometry --shell "$win")"
sx=$((X + WIDTH / 2)) sy=$((Y + HEIGHT / 2)) tx=$((zx + zw / 2)) ty=$((zy + zh / 2))

# The drag: press in the source, move across in steps as a hand does, release over the zone.
pointer_to "$sx" "$sy"
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --sync $((sx + (tx - sx) * step / 10)) $((sy + (ty - sy) * step / 10))
  sleep 0.05 # the pace of a hand: the drag follows motion, not time
done
xdotool mousemove --sync $((tx + 2)) $((ty + 2))
xdotool mouseup 1

ui_wait "Move App and 1 Leftover to Trash" --role "push button" --state enabled >/dev/null ||
  fail "the dropped AppImage was not chosen (no \"Move App and 1 Leftover to Trash\")"
ui_has_state "Example, ~/.cache" checked --role "check box" >/dev/null || fail "the cache leftover is not ticked"
screenshot "$E2E_LOG_DIR/app-uninstaller-dropped.png"
pass "an AppImage dragged onto \"Drop an app here\" is chosen, with its cache leftover ticked"
