#!/usr/bin/env bash
# tocka starts as a tray accessory, hands a second launch's link to the running instance, and
# quits from its tray menu.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

start_tocka
icon=$(tray_icon_window) || fail "no tocka icon inside the tray host"
# The icon's window is embedded a moment before its first paint: wait for the drawing.
spread=0
icon_drawn() {
  import -window "$icon" "$E2E_ROOT/icon.png" 2>/dev/null || return 1
  spread=$(identify -format '%[fx:standard_deviation]' "$E2E_ROOT/icon.png")
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }'
}
wait_for 15 icon_drawn || fail "the tray icon shows nothing (deviation $spread)"
pass "the tray icon is embedded in the tray host and drawn"

# A second launch hands its link over and leaves (within the timeout: it does not stay; how
# fast it goes is for a benchmark, not for a test on a busy machine).
second_log="$E2E_LOG_DIR/second-launch.log"
started=$(date +%s%N)
timeout 10 "$TOCKA_BIN" 'tocka://later-feature?secret=event-stop' >"$second_log" 2>&1
second_rc=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$second_rc" = 0 ] || fail "the second launch exited with $second_rc: $(cat "$second_log")"
wait_for 15 tocka_log_has "tocka: ignored URL that is not a valid agent alert" ||
  fail "the running tocka did not receive the link"
tocka_log_has "event-stop" && fail "the log repeats the link's query"
tocka_running || fail "the running tocka ended after the second launch"
[ "$(tray_icon_window | wc -l)" = 1 ] || fail "more than one tocka icon in the tray"
pass "a second launch forwarded its link and exited 0 in $elapsed_ms ms"

# Click the icon, choose "Quit tocka" (the menu's last item).
read -r x y < <(window_center "$icon") || fail "no geometry for the tray icon"
click_at "$x" "$y"
wait_for 5 tocka_popup_menu || fail "clicking the tray icon opened no menu"
screenshot "$E2E_ROOT/menu.png"
press_keys Up Return
wait_tocka_exit 5 || fail "tocka still runs 5 s after choosing Quit tocka"
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT after Quit tocka"
pass "Quit tocka ended tocka with exit code 0"
