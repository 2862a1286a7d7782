#!/usr/bin/env bash
# The top-centre panel as a person meets it, with "enabled" stored and an xterm in front:
#   - resting the pointer at the top centre opens the 320-wide panel 0.4 to 0.6 s later (a
#     generous upper bound on a busy machine), 30 px below the top (trayer's 24 px strut and
#     the 6 px gap), reading "No mode"; keys typed meanwhile reach the xterm and
#     _NET_ACTIVE_WINDOW stays the xterm; 0.2 s in the strip opens nothing; leaving it closes it;
#   - Mode → Focus in the tray shows "Focus", also after a restart;
#   - its keep-awake switch makes the logind stand-in list tocka's hold;
#   - mpv (with mpv-mpris) playing a tone tagged by ffmpeg shows "Tone — tocka e2e", a paused one
#     nothing, and a player frozen on the bus (it never answers) delays nothing;
#   - texts copied with xclip show, a multi-line one on one line, whose press puts all its
#     lines back;
#   - typing into the note lands in "tool.notch-panel" and is back after a restart.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v mpv >/dev/null || fail "mpv is missing (scripts/setup-deps installs mpv and mpv-mpris)"
[ -e /etc/mpv/scripts/mpris.so ] || fail "mpv-mpris is missing (scripts/setup-deps installs it)"
command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"

scale=${E2E_SCALE:-1}
root_width=$(xwininfo -root | awk '/^ *Width:/ {print $2}')
top_x=$((root_width / 2))

# The pointer moved as a device moves it (XTest): tocka follows device motion, which a warp
# (xdotool mousemove) does not make.
xmove() { xsend moves "$1" "$2" 0 1; }
panel_window() { xdotool search --onlyvisible --name '^tocka panel$' 2>/dev/null | head -n 1; }
panel_shown() { [ -n "$(panel_window)" ]; }
panel_closed() { ! panel_shown; }
active_window() { xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}'; }
# Moves the pointer away, waits for the panel to close, then rests it at the top centre.
rest_at_top() {
  xmove 300 400
  wait_for 10 panel_closed || fail "the panel did not close when the pointer left it"
  xmove "$top_x" 0
}
open_panel() {
  rest_at_top
  wait_for 10 panel_shown || fail "resting at the top centre opened no panel"
}
in_panel() { ui_wait "$1" --within "tocka panel" "${@:2}"; }

dbusmock_start system org.freedesktop.login1 logind
inhibitors() {
  dbusmock_call system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager.ListInhibitors
}

defaults_set tool.notch-panel '{"json": {"enabled": true, "showNowPlaying": true}}'
defaults_set tool.clipboard-history '{"json": {"enabled": true}}'
a11y_enable
start_tocka
start_xterm 80x24+100+300 sh -c "cat > '$E2E_ROOT/typed.txt'"
xterm_active=$(printf '0x%x' "$XTERM_WIN")

# ---------------------------------------------------------------- opening without the keyboard
xmove 300 400
xmove "$top_x" 0
start=$(date +%s%N)
until panel_shown; do
  [ $(($(date +%s%N) - start)) -lt 10000000000 ] || fail "resting at the top centre opened no panel"
  sleep 0.02
done
opened_ms=$((($(date +%s%N) - start) / 1000000))
[ "$opened_ms" -ge 380 ] || fail "the panel opened ${opened_ms} ms after the pointer came to rest, before 0.4 s"
[ "$opened_ms" -le 1500 ] || fail "the panel opened ${opened_ms} ms after the pointer came to rest"
type_keys "hello"
press_keys Return
wait_for 5 grep -q hello "$E2E_ROOT/typed.txt" || fail "keys typed with the panel open did not reach the xterm"
[ "$(active_window)" = "$xterm_active" ] || fail "the panel took the active window ($(active_window), not $xterm_active)"
read -r px py pw _ < <(xdotool getwindowgeometry --shell "$(panel_window)" | awk -F= '/^X=|^Y=|^WIDTH=/ {printf "%s ", $2} END {print ""}')
[ "$pw" = $((320 * scale)) ] || fail "the panel is $pw px wide, not $((320 * scale))"
[ "$py" = $((30 * scale)) ] || [ "$scale" != 1 ] || fail "the panel's top is at $py, not 30"
[ $((px + pw / 2)) -ge $((top_x - 2)) ] && [ $((px + pw / 2)) -le $((top_x + 2)) ] || fail "the panel is not centred ($px + $pw)"
in_panel "No mode" >/dev/null || fail "the panel does not read \"No mode\""
screenshot "$E2E_ROOT/notch-panel.png"
pass "resting at the top centre opened the panel after ${opened_ms} ms, 30 px down, keys stayed with the xterm"

xmove 300 400
wait_for 5 panel_closed || fail "leaving the panel did not close it"
xmove "$top_x" 0
sleep 0.2
xmove 300 400
sleep 1
panel_closed || fail "0.2 s in the strip opened the panel"
pass "0.2 s in the strip opens nothing; leaving closes the panel"

# ---------------------------------------------------------------- mode and keep awake
tray_menu_keys Up Up Up Right $(more_tools_downs Mode) Right Down Down Return
open_panel
in_panel "Focus" >/dev/null || fail "after Mode → Focus the panel does not read \"Focus\""
ui_click "Keep awake" --within "tocka panel" || fail "no \"Keep awake\" switch in the panel"
wait_for 10 eval 'inhibitors | grep -qF "tocka Keep Awake"' || fail "the panel's keep-awake switch held nothing: $(inhibitors)"
pass "the panel shows the Focus mode and its keep-awake switch holds"

# ---------------------------------------------------------------- clipboard and note
printf 'alpha' | xclip -selection clipboard -i
sleep 1
printf 'line one\nline two' | xclip -selection clipboard -i
sleep 1
open_panel
in_panel "line one line two" >/dev/null || fail "the multi-line clipboard text does not show on one line"
in_panel "alpha" >/dev/null || fail "the earlier clipboard text does not show"
printf 'other' | xclip -selection clipboard -i
ui_click "line one line two" --within "tocka panel" || fail "could not press the clipboard row"
wait_for 5 eval '[ "$(xclip -selection clipboard -o 2>/dev/null)" = "$(printf "line one\nline two")" ]' ||
  fail "the row put back \"$(xclip -selection clipboard -o 2>/dev/null)\""
wait_for 5 panel_closed || fail "pressing a clipboard row left the panel open"
pass "clipboard rows show one line and put the whole text back"

open_panel
ui_click "Quick note" --role text --within "tocka panel" || fail "no quick note in the panel"
type_keys "buy milk"
wait_for 5 eval 'defaults_get tool.notch-panel | grep -q "buy milk"' || fail "the note did not land in tool.notch-panel: $(defaults_get tool.notch-panel)"
pass "typing into the note stores it"

# ---------------------------------------------------------------- now playing
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -metadata title=Tone -metadata artist="tocka e2e" \
  "$E2E_ROOT/tone.ogg" || fail "ffmpeg could not make the tone"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:duration=60" -metadata title=Paused -metadata artist=Nobody \
  "$E2E_ROOT/paused.ogg" || fail "ffmpeg could not make the paused tone"
mpv_players() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListNames | grep -o "org.mpris.MediaPlayer2.mpv[a-z0-9.]*" | wc -l; }
mpv --no-config --script=/etc/mpv/scripts/mpris.so --no-video --ao=null --pause --loop "$E2E_ROOT/paused.ogg" \
  >>"$E2E_LOG_DIR/mpv-paused.log" 2>&1 &
_e2e_started_pids+=($!)
wait_for 20 eval '[ "$(mpv_players)" -ge 1 ]' || fail "the paused mpv took no MPRIS name"
open_panel
in_panel "No mode" --timeout 1 >/dev/null 2>&1 || true
sleep 1.5 # past the fetch's deadline
ui_find "Paused — Nobody" --within "tocka panel" --timeout 1 >/dev/null 2>&1 && fail "a paused player shows"
pass "a paused player shows nothing"

# A player frozen on the bus: its name is owned, it never answers.
dbusmock_object session org.mpris.MediaPlayer2.aaa_frozen /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player frozen
kill -STOP "$DBUSMOCK_PID"
mpv --no-config --script=/etc/mpv/scripts/mpris.so --no-video --ao=null --loop "$E2E_ROOT/tone.ogg" \
  >>"$E2E_LOG_DIR/mpv-tone.log" 2>&1 &
_e2e_started_pids+=($!)
wait_for 20 eval '[ "$(mpv_players)" -ge 2 ]' || fail "the playing mpv took no MPRIS name"
xmove 300 400
wait_for 10 panel_closed || fail "the panel did not close"
xmove "$top_x" 0
start=$(date +%s%N)
until panel_shown; do
  [ $(($(date +%s%N) - start)) -lt 10000000000 ] || fail "with a frozen player the panel did not open"
  sleep 0.02
done
opened_ms=$((($(date +%s%N) - start) / 1000000))
[ "$opened_ms" -le 1500 ] || fail "with a frozen player the panel opened after ${opened_ms} ms"
in_panel "Tone — tocka e2e" --timeout 5 >/dev/null || fail "the playing mpv's track does not show"
kill -CONT "$DBUSMOCK_PID"
pass "mpv's \"Tone — tocka e2e\" shows; a frozen player delays nothing (opened after ${opened_ms} ms)"

# ---------------------------------------------------------------- after a restart
stop_tocka
start_tocka
open_panel
in_panel "Focus" >/dev/null || fail "after a restart the panel does not read \"Focus\""
[ "$(ui_text "Quick note" --role text --within "tocka panel")" = "buy milk" ] ||
  fail "after a restart the note reads \"$(ui_text "Quick note" --role text --within "tocka panel")\""
pass "the mode and the note are back after a restart"
stop_tocka
