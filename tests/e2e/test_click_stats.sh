#!/usr/bin/env bash
# Clicks and wheel ticks end up in "stats.json": under today's key, per button, per front app
# (the xterm clicked into) and as scroll ticks, saved when tocka is terminated, even in the
# middle of rapid clicking; a run without input writes no statistics at all.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

stats=$(stats_file)
today=$(date +%F)

start_xterm 80x24+200+150

# ---------------------------------------------------------------- a run without input
start_tocka
sleep 1
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
[ ! -e "$stats" ] || fail "a run without clicks wrote $stats: $(cat "$stats")"
pass "a run without clicks or scrolling writes no statistics"

# ---------------------------------------------------------------- N clicks and k wheel ticks
clicks=6 ticks=4
start_tocka
sleep 1
pointer_to "$XTERM_X" "$XTERM_Y"
xdotool click --repeat "$clicks" --delay 150 1
sleep 0.3
# Wheel clicks 0.2 s apart: each one is a tick of its own. (Ticks closer than 22 ms, as tocka
# handles them, are one: a machine too busy to hand tocka its events for 0.2 s would merge them.)
for button in 5 5 4 4; do
  xdotool click "$button"
  sleep 0.2
done
sleep 0.5
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
[ -s "$stats" ] || fail "no $stats after $clicks clicks and SIGTERM"
problems=$(stats_get valid) || fail "$stats is not valid statistics: $problems"
[ "$(date +%F)" = "$today" ] || { pass "the date changed during the test; counts not checked"; exit 0; }
stats_get days | grep -qx "$today" || fail "no record for today ($today) in $stats: $(cat "$stats")"
left=$(stats_get day left) right=$(stats_get day right) other=$(stats_get day other)
scroll=$(stats_get day scrollTicks)
[ "$left" = "$clicks" ] || fail "today's left clicks are $left after $clicks clicks"
{ [ "$right" = 0 ] && [ "$other" = 0 ]; } || fail "clicks of the left button counted as right ($right) or other ($other)"
[ "$scroll" = "$ticks" ] || fail "today's scroll ticks are $scroll after $ticks wheel clicks"
mapfile -t apps < <(stats_get apps)
[ "${#apps[@]}" = 1 ] || fail "clicks into one xterm counted for ${#apps[@]} apps: ${apps[*]}"
read -r app_id app_clicks <<<"${apps[0]}"
[ "$app_clicks" = "$clicks" ] || fail "the xterm ($app_id) has $app_clicks clicks, not $clicks"
app_name=$(stats_get name "$app_id") || fail "no display name stored for $app_id"
[ -n "$app_name" ] || fail "an empty display name stored for $app_id"
pass "$clicks clicks and $ticks wheel ticks counted under $today for the xterm ($app_id, \"$app_name\")"

# ---------------------------------------------------------------- SIGTERM amid rapid clicking
# A second run adds to the file of the first. Every click the X server had taken before the
# signal must be in the file; none can be counted that was never sent.
prefs_set '{"stereoPan": true}'
start_tocka
sleep 1
send_log="$E2E_ROOT/rapid.log"
xsend clicks "$XTERM_X" "$XTERM_Y" 150 --interval 0.025 --hold 0.008 --log "$send_log" &
sender=$!
_e2e_started_pids+=("$sender")
enough_sent() { [ "$(wc -l <"$send_log")" -ge 40 ]; }
wait_for 10 enough_sent || fail "the click sender did not get going"
signalled=$("$E2E_PYTHON" -c 'import os, signal, sys, time
now = time.monotonic()
os.kill(int(sys.argv[1]), signal.SIGTERM)
print("%.6f" % now)' "$TOCKA_PID") || fail "could not signal tocka"
wait_tocka_exit 10 || fail "tocka did not end within 10 s of SIGTERM amid clicking"
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM amid clicking ended tocka with exit code $TOCKA_EXIT"
wait "$sender" || fail "the click sender failed"
sent=$(wc -l <"$send_log")
surely=$(awk -v t="$signalled" '$4 < t' "$send_log" | wc -l)
problems=$(stats_get valid) || fail "$stats is not valid after SIGTERM amid clicking: $problems"
"$E2E_PYTHON" -c 'import json, sys; json.load(open(sys.argv[1]))' "$XDG_CONFIG_HOME/tocka/defaults.json" ||
  fail "defaults.json does not parse after SIGTERM amid clicking"
defaults_get prefs.v1 >/dev/null || fail "defaults.json lost prefs.v1 after SIGTERM amid clicking"
counted=$(($(stats_get day left) - clicks))
[ "$counted" -ge "$surely" ] ||
  fail "SIGTERM lost clicks: $counted counted, $surely taken by the X server before the signal"
[ "$counted" -le "$sent" ] || fail "$counted clicks counted but only $sent sent"
app_now=$(stats_get apps | awk -v id="$app_id" '$1 == id {print $2}')
[ "$app_now" = "$((clicks + counted))" ] || fail "the xterm's count ($app_now) disagrees with the left clicks"
pass "SIGTERM amid rapid clicking kept every delivered click ($counted counted, $surely taken before the signal, $sent sent); files parse"
