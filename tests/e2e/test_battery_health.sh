#!/usr/bin/env bash
# Battery Health with a laptop's battery laid out in the session's power-supply folder (BAT0:
# 76% charged, 4200 of 4382 mAh, 123 cycles) and UPower played by python3-dbusmock on the
# private system bus, a notification server on the session bus:
#   - an undecodable capacity history is moved aside, not overwritten; one sample a day is kept;
#   - the tray's "More Tools" item is heard as "Battery: 76%, health 96%…" and opens the pane,
#     whose tiles read 96%, Normal and 123 cycles;
#   - with reminders on, a charge of 80% while charging, announced by UPower, shows one
#     notification "Battery at 80%" with the unplug text; 81% shows none;
#   - "Clear History…", confirmed, removes the file;
#   - without a battery the pane says so and the tray has no battery item.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

supplies="$TOCKA_POWER_SUPPLY_DIR"
history="$XDG_DATA_HOME/Tocka/battery-capacity-history.json"
device=/org/freedesktop/UPower/devices/battery_BAT0

battery() { # CAPACITY STATUS
  mkdir -p "$supplies/BAT0"
  cat >"$supplies/BAT0/uevent.new" <<UEVENT
POWER_SUPPLY_NAME=BAT0
POWER_SUPPLY_TYPE=Battery
POWER_SUPPLY_PRESENT=1
POWER_SUPPLY_STATUS=$2
POWER_SUPPLY_CAPACITY=$1
POWER_SUPPLY_CHARGE_FULL=4200000
POWER_SUPPLY_CHARGE_NOW=3200000
POWER_SUPPLY_CHARGE_FULL_DESIGN=4382000
POWER_SUPPLY_CYCLE_COUNT=123
POWER_SUPPLY_TEMP=307
UEVENT
  mv "$supplies/BAT0/uevent.new" "$supplies/BAT0/uevent"
}
# UPower tells of a change in the battery's charge.
# (asked again while the stand-in does not answer, as on a busy machine)
announce() {
  wait_for 30 dbusmock_call system org.freedesktop.UPower /org/freedesktop/UPower \
    org.freedesktop.DBus.Mock.SetDeviceProperties "$device" "{'Percentage': <$1.0>}" ||
    fail "the UPower stand-in did not take the change to $1%"
}
notify_count() { dbusmock_calls notification_daemon | grep -c ' Notify ' || true; }
notified() { [ "$(notify_count)" -ge 1 ]; }
set_aside() { find "$(dirname "$history")" -maxdepth 1 -name 'battery-capacity-history.json.unreadable-*' | head -n 1; }
samples_in_file() { "$E2E_PYTHON" -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["samples"]))' "$history" 2>/dev/null; }
one_sample_saved() { [ "$(samples_in_file)" = 1 ]; }

battery 76 Discharging
mkdir -p "$(dirname "$history")"
printf '{"samples": [years of samples, then a torn write' >"$history"
dbusmock_start system org.freedesktop.UPower upower
dbusmock_call system org.freedesktop.UPower /org/freedesktop/UPower org.freedesktop.DBus.Mock.AddDischargingBattery \
  "'battery_BAT0'" "'BAT0'" 76.0 3600 >/dev/null || fail "could not add the battery to the UPower stand-in"
dbusmock_start session org.freedesktop.Notifications notification_daemon

a11y_enable
start_tocka

# ---------------------------------------------------------------- the history file
wait_for 20 one_sample_saved || fail "no history with one sample was saved: $(cat "$history" 2>/dev/null)"
aside=$(set_aside)
[ -n "$aside" ] || fail "the undecodable history was not moved aside"
grep -q 'then a torn write' "$aside" || fail "the file moved aside does not hold the old text"
pass "an undecodable history is moved aside ($(basename "$aside")) and a new one with today's sample saved"

# ---------------------------------------------------------------- the tray item and the pane
ui_focus_listen "Battery: 76%, health 96%…"
tray_menu_keys Up Up Up Right $(E2E_BATTERY=1 more_tools_downs Battery)
ui_focus_heard || fail "the tray's battery item was not heard: $(cat "$E2E_ROOT/focus.log")"
press_keys Return
wait_for 10 tray_menu_closed || fail "choosing the battery item left the menu open"
pass "the tray's \"More Tools\" holds \"Battery: 76%, health 96%…\""

ui_wait "Maximum capacity, 96%, relative to new" >/dev/null || fail "the pane shows no maximum capacity tile of 96%"
ui_find "Condition, Normal" >/dev/null || fail "the pane shows no condition tile \"Normal\""
ui_find "Cycle count, 123" >/dev/null || fail "the pane shows no cycle count of 123"
screenshot "$E2E_LOG_DIR/battery-pane.png"
pass "the item opens the pane: 96%, Normal, 123 cycles"

# ---------------------------------------------------------------- reminders
ui_click "Remind me to unplug and to plug in" --role "check box" || fail "no reminders toggle"
ui_wait "Unplug at" >/dev/null || fail "switching reminders on shows no unplug stepper"
battery 80 Charging
announce 80
wait_for 20 notified || fail "no notification after the charge reached 80%"
dbusmock_calls notification_daemon | grep ' Notify ' | grep -F '"Battery at 80%"' |
  grep -qF '"You can unplug now. Keeping the charge lower helps the battery last."' ||
  fail "the notification is not the unplug reminder: $(dbusmock_calls notification_daemon)"
battery 81 Charging
announce 81
ui_wait "Charge, 81%, Charging" >/dev/null || fail "the pane did not follow the charge to 81%"
[ "$(notify_count)" = 1 ] || fail "81% after 80% notified again: $(dbusmock_calls notification_daemon)"
one_sample_saved || fail "the history does not hold one sample after three readings today: $(cat "$history")"
pass "reminders on: 80% while charging shows one \"Battery at 80%\" unplug notification, 81% none; one sample today"

# ---------------------------------------------------------------- clearing the history
scroll_into_view "Clear History…" --role "push button"
ui_click "Clear History…" --role "push button" || fail "no \"Clear History…\" button"
ui_click "Clear History" --role "push button" || fail "the confirmation has no \"Clear History\" button"
wait_for 10 test ! -e "$history" || fail "clearing the history left its file"
ui_wait "The first sample is taken today." >/dev/null || fail "after clearing, the pane does not say the first sample is taken today"
pass "\"Clear History…\" confirmed removes the file"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"

# ---------------------------------------------------------------- no battery
rm -rf "${supplies:?}/BAT0"
start_tocka
ui_focus_listen "All Tools…"
tray_menu_keys Up Up Up Right Up
ui_focus_heard || fail "walking More Tools did not reach \"All Tools…\""
press_keys Escape Escape
wait_for 5 tray_menu_closed || fail "Escape did not close the menu"
# The item after "System Health…" is the mode menu again, not a battery item.
ui_focus_listen "Mode" 10
tray_menu_keys Up Up Up Right $(more_tools_downs Mode)
ui_focus_heard || fail "without a battery the item after "System Health…" is not \"Mode\": $(cat "$E2E_ROOT/focus.log")"
press_keys Escape Escape
wait_for 5 tray_menu_closed || fail "Escape did not close the menu"
# The pane, through "All Tools…".
tray_menu_keys Up Up Up Right Up Return
wait_for 10 settings_window || fail "\"All Tools…\" opened no settings window"
scroll_into_view "Battery Health"
ui_click "Battery Health" || fail "the tools overview has no Battery Health"
ui_wait "No battery. This computer runs on mains power." >/dev/null || fail "without a battery the pane does not say so"
pass "without a battery: no tray item, and the pane says \"No battery. This computer runs on mains power.\""
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
