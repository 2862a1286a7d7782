#!/usr/bin/env bash
# Lid-closed mode and refusals, with python3-dbusmock's logind on the session's private bus:
#   - the lid switch, "Continue": logind lists ("handle-lid-switch:sleep", "tocka",
#     "Lid-closed mode", "block"); switched off: gone;
#   - another program's `systemd-inhibit --what=handle-lid-switch` shows in the lid card;
#   - kill -9 while keep awake and the lid lock are both held: logind lists neither within 1 s;
#   - a logind that refuses Inhibit: the pane says "Not held: …" and the lid card the refusal in
#     red; once a logind that accepts appears, the hold is taken without the user's doing;
#   - no logind at all: the lid switch is disabled with the reason.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

inhibitors() {
  dbusmock_call system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager.ListInhibitors
}
lid_held() { inhibitors | grep -qF "('handle-lid-switch:sleep', 'tocka', 'Lid-closed mode', 'block'"; }
lid_free() { ! lid_held; }
idle_held() { inhibitors | grep -qF "('idle', 'tocka', 'tocka Keep Awake', 'block'"; }
none_of_tocka() { ! inhibitors | grep -qF "'tocka'"; }
open_keep_awake_pane() {
  open_tool_pane "Keep Awake"
  ui_wait "Keep the display on too" >/dev/null || fail "the Keep Awake pane did not open"
}
lid_switch="Keep awake with the lid closed"
# Clicks the lid switch, scrolled into view first (lines above it come and go).
click_lid_switch() {
  local x y w h
  read -r x y w h < <(window_frame "$(settings_window)")
  pointer_to $((x + w * 3 / 4)) $((y + h / 2)) # over the pane
  scroll_to_view "$lid_switch"
  ui_click "$lid_switch" || fail "no lid switch"
}

# ---------------------------------------------------------------- no logind
a11y_enable
start_tocka
open_keep_awake_pane
ui_has_state "$lid_switch" enabled && fail "without logind the lid switch is enabled"
ui_wait "logind (or elogind) is not running here, and it is what keeps the lid from sending the computer to sleep." \
  >/dev/null || fail "without logind the lid card gives no reason"
pass "without logind the lid switch is disabled with the reason"
close_settings
stop_tocka

# ---------------------------------------------------------------- the lid lock
dbusmock_start system org.freedesktop.login1 logind
logind_pid=$DBUSMOCK_PID
start_tocka
open_keep_awake_pane
click_lid_switch
ui_click "Continue" --role "push button" || fail "no confirmation with \"Continue\""
wait_for 10 lid_held || fail "\"Continue\" took no lid lock: $(inhibitors)"
ui_has_state "$lid_switch" checked || fail "the lid switch does not show on while the lock is held"
click_lid_switch
wait_for 10 lid_free || fail "switching off left the lid lock: $(inhibitors)"
pass "lid-closed mode takes logind's lid lock and gives it back"

systemd-inhibit --what=handle-lid-switch --who=Docking --why="Docked at the desk" --mode=block sleep 600 \
  >>"$E2E_LOG_DIR/systemd-inhibit.log" 2>&1 &
_e2e_started_pids+=($!)
other_held() { inhibitors | grep -qF "'Docking'"; }
wait_for 10 other_held || fail "systemd-inhibit took no lock: $(cat "$E2E_LOG_DIR/systemd-inhibit.log")"
close_settings
open_keep_awake_pane
ui_wait "Other programs blocking sleep or the lid:
Docking (Docked at the desk)
A program holding handle-lid-switch decides what the lid does." >/dev/null ||
  fail "the lid card does not name the other holder"
screenshot "$E2E_ROOT/keep-awake-lid.png"
pass "another program's lid lock shows in the lid card"

# Both held, then kill -9: logind lets go with the process.
click_lid_switch
ui_click "Continue" --role "push button" || fail "no confirmation with \"Continue\""
wait_for 10 lid_held || fail "no lid lock"
tray_menu_keys Up Up Up Right $(more_tools_downs "Keep Awake") Right Up Return # Keep Awake → "Until turned off"
wait_for 10 idle_held || fail "no keep-awake lock"
kill -KILL "$TOCKA_PID"
wait_for 1 none_of_tocka || fail "a second after kill -9 logind still lists tocka's locks: $(inhibitors)"
pass "kill -9: logind lists none of tocka's locks within a second"

# ---------------------------------------------------------------- a logind that refuses
refuse='raise dbus.exceptions.DBusException("Access denied by the stand-in", name="org.freedesktop.DBus.Error.AccessDenied")'
dbusmock_call system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.DBus.Mock.AddMethod \
  "'org.freedesktop.login1.Manager'" "'Inhibit'" "'ssss'" "'h'" "'$refuse'" >/dev/null ||
  fail "could not make logind refuse"
start_tocka
open_keep_awake_pane
tray_menu_keys Up Up Up Right $(more_tools_downs "Keep Awake") Right Up Return # Keep Awake → "Until turned off"
ui_wait "Not held: Access denied by the stand-in" >/dev/null || fail "a refused hold is not said in the pane"
click_lid_switch
ui_click "Continue" --role "push button" || fail "no confirmation with \"Continue\""
ui_wait "Access denied by the stand-in" --role label --nth 2 >/dev/null ||
  ui_wait "Access denied by the stand-in" >/dev/null || fail "the lid card does not show the refusal"
ui_has_state "$lid_switch" checked && fail "the lid switch shows on after a refusal"
screenshot "$E2E_ROOT/keep-awake-refused.png"
# A logind that accepts takes the place of the refusing one: the hold follows by itself.
kill -TERM "$logind_pid"
dbusmock_start system org.freedesktop.login1 logind
wait_for 35 idle_held || fail "once logind accepts, the hold was not taken within 30 s"
ui_gone "Not held: Access denied by the stand-in" || fail "\"Not held\" stayed after the hold was taken"
pass "a refusal is said; the hold follows once logind accepts"
close_settings
stop_tocka
