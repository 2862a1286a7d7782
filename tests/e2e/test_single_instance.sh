#!/usr/bin/env bash
# One tocka per user: the running instance answers on the session bus, filters what it gets,
# and later launches say so when it cannot answer. Without a session bus tocka still runs.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

start_tocka

# Without links a second launch activates the running instance.
timeout 10 "$TOCKA_BIN" >"$E2E_LOG_DIR/activate.log" 2>&1 ||
  fail "a second launch without links exited with $?: $(cat "$E2E_LOG_DIR/activate.log")"
tocka_running || fail "the running tocka ended after an activation"
pass "a second launch without links exits 0"

# What other programs may send over the bus: only tocka links count, and each that is no valid
# agent alert gets the one log line, never its text.
dbus-send --session --print-reply --dest=com.tocka.app /com/tocka/app com.tocka.app.Instance.HandleLinks \
  'array:string:https://example.com/page,tocka://agent?token=hunter2,tocka://B4D/x' >/dev/null ||
  fail "HandleLinks over the bus failed"
dbus-send --session --print-reply --dest=com.tocka.app /com/tocka/app com.tocka.app.Instance.Activate \
  >/dev/null || fail "Activate over the bus failed"
not_alerts_logged() { [ "$(grep -c '^tocka: ignored URL that is not a valid agent alert$' "$TOCKA_LOG")" = "$1" ]; }
wait_for 15 not_alerts_logged 2 || fail "the two invalid tocka links were not noted once each"
tocka_log_has "hunter2" && fail "the log repeats a link's query"
tocka_log_has "example.com" && fail "a link of another scheme reached the log"
tocka_log_has "B4D" && fail "the log repeats an invalid host"
pass "HandleLinks and Activate answer on the bus; the router keeps only tocka:// links"

# A running instance that does not answer: the later launch says so and exits 1.
kill -STOP "$TOCKA_PID"
timeout 20 "$TOCKA_BIN" 'tocka://agent?event=stop' >"$E2E_LOG_DIR/stuck.log" 2>&1
stuck_rc=$?
kill -CONT "$TOCKA_PID"
[ "$stuck_rc" = 1 ] || fail "a launch that could not reach the running tocka exited with $stuck_rc"
grep -q "tocka: could not reach the running tocka" "$E2E_LOG_DIR/stuck.log" ||
  fail "the launch did not say why it failed: $(cat "$E2E_LOG_DIR/stuck.log")"
pass "a launch that cannot reach the running instance says so and exits 1"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"

# No session bus at all: tocka runs on its own and says so once.
DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_ROOT/no-such-bus" start_tocka
wait_for 5 tocka_log_has "running without the single-instance check" || fail "no note of the missing bus"
[ "$(grep -c "single-instance" "$TOCKA_LOG")" = 1 ] || fail "the missing bus was noted more than once"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka without a session bus exited with $TOCKA_EXIT"
pass "without a session bus tocka runs and ends cleanly"
