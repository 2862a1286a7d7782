#!/usr/bin/env bash
# SIGTERM while the user clicks about 20 times a second: tocka ends with exit code 0, both of
# its files parse, and "stats.json" counts every click the X server had taken before the signal
# and none that was never sent. The click sender logs, for each press, when it was sent and
# when the server confirmed it. Clicks the server took before the signal must all be counted;
# the signal reaches tocka's event loop a moment later, so clicks sent between the signal and
# tocka's end (the one in flight when the signal went out, and any sent while tocka shut down)
# may count too; nothing sent after tocka ended can.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

stats=$(stats_file)
defaults="$XDG_CONFIG_HOME/tocka/defaults.json"
today=$(date +%F)

start_xterm 80x24+200+150
start_tocka
# The statistics of a quiet start: none yet.
[ ! -e "$stats" ] || fail "tocka wrote $stats before any click: $(cat "$stats")"

# 20 clicks a second into the xterm, far more than fit before the signal.
send_log="$E2E_ROOT/clicks.log"
: >"$send_log"
xsend clicks "$XTERM_X" "$XTERM_Y" 200 --interval 0.05 --hold 0.01 --log "$send_log" &
sender=$!
_e2e_started_pids+=("$sender")
enough_sent() { [ "$(wc -l <"$send_log")" -ge 40 ]; }
wait_for 10 enough_sent || fail "the click sender did not get going"
# Prints the time of the signal and of tocka's end (its process turned zombie), 1 ms exact.
read -r signalled ended < <("$E2E_PYTHON" -c 'import os, signal, sys, time
pid = int(sys.argv[1])
def ended():
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in "ZX"
    except FileNotFoundError:
        return True
signalled = time.monotonic()
os.kill(pid, signal.SIGTERM)
while not ended() and time.monotonic() < signalled + 10:
    time.sleep(0.001)
print("%.6f %.6f" % (signalled, time.monotonic()))' "$TOCKA_PID") || fail "could not signal tocka"
wait_tocka_exit 10 || fail "tocka did not end within 10 s of SIGTERM amid clicking"
# The sender goes on until it is stopped; what it sent after the signal does not matter.
kill -TERM "$sender" 2>/dev/null
wait "$sender" 2>/dev/null
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM amid clicking ended tocka with exit code $TOCKA_EXIT"

# Confirmed by the server before the signal; sent before tocka ended.
taken=$(awk -v t="$signalled" '$4 < t' "$send_log" | wc -l)
sent=$(awk -v t="$ended" '$3 < t' "$send_log" | wc -l)
[ "$taken" -ge 20 ] || fail "only $taken clicks were taken before the signal; the test ran too slowly"

"$E2E_PYTHON" -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$defaults" ||
  fail "defaults.json does not parse after SIGTERM amid clicking"
defaults_get prefs.v1 >/dev/null || fail "defaults.json has no prefs.v1 after SIGTERM amid clicking"
[ -s "$stats" ] || fail "no $stats after $taken clicks and SIGTERM"
problems=$(stats_get valid) || fail "$stats is not valid statistics after SIGTERM amid clicking: $problems"
pass "exit code 0 after SIGTERM amid clicking; defaults.json and stats.json parse"

[ "$(date +%F)" = "$today" ] || { pass "the date changed during the test; the count is not checked"; exit 0; }
counted=$(stats_get day left)
[ "$counted" -ge "$taken" ] ||
  fail "SIGTERM lost clicks: $counted counted, $taken taken by the X server before the signal ($sent sent)"
[ "$counted" -le "$sent" ] || fail "$counted clicks counted but only $sent were sent before tocka ended"
pass "stats.json counts $counted clicks: $taken taken before the signal, $sent sent before tocka ended $(
  awk -v a="$signalled" -v b="$ended" 'BEGIN { printf "%d ms after it", (b - a) * 1000 }')"
