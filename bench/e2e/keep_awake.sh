#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Keep awake beside caffeinate (Debian `caffeine`: `caffeinate CMD` holds through
# xdg-screensaver, which without a desktop runs `xset s off`), in one private X session with
# python3-dbusmock's logind on the session's system bus:
#   1. hot key to hold: from the XTest press of tocka's stored hot key (Ctrl+Alt+K, until
#      turned off) to the first ListInhibitors of the logind mock that lists tocka's
#      ("idle", "tocka", …, "block") row; the key again lets go; HOLDS times
#      (bench/e2e/hold_latency.py `keys`). The peer: from starting `caffeinate sleep 1000` to the
#      X server's screen saver timeout reading 0 (`xset q` showing the saver off), HOLDS times,
#      each ended with SIGTERM (hold_latency.py `saver`);
#   2. holding: tocka's CPU (utime + stime) and VmRSS over SECONDS_EACH (60) idle, from 20 s
#      after its start, then over SECONDS_EACH holding (from 5 s after the hot key); caffeinate
#      holding as long, with the processes it started (xdg-screensaver's watch of its window).
#
#   bench/e2e/keep_awake.sh [BUILD_DIR]         (default: build)
#   HOLDS=50 SECONDS_EACH=60 bench/e2e/keep_awake.sh build
#
# Targets: tocka's median at most 0.1 x caffeinate's; holding adds no CPU over idle (within
# 0.05 % of a core) and at most 1 MiB.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
holds=${HOLDS:-50}
seconds=${SECONDS_EACH:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 3 ]; then
  fail "SECONDS_EACH must be a whole number of seconds, at least 3"
fi
command -v caffeinate >/dev/null || fail "caffeinate is not installed (scripts/setup-deps bench: caffeine)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out="$E2E_ROOT/keep-awake-bench"
mkdir -p "$out"
progress() { echo "keep_awake: $*" >&2; }

dbusmock_start system org.freedesktop.login1 logind
# Ctrl+Alt+K: the Mac key code of K (40), control 4096 + option 2048; held until turned off.
defaults_set tool.keep-awake '{"json": {"keepDisplayOn": true, "hotkeyDuration": "untilOff", "hotkey": {"keyCode": 40, "modifiers": 6144, "display": "Ctrl+Alt+K"}, "whileAppsRun": [], "whileOnPower": false}}'
xset s 600
inhibitors() {
  dbusmock_call system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager.ListInhibitors
}
held() { inhibitors | grep -qF "('idle', 'tocka', 'tocka Keep Awake', 'block'"; }
released() { ! held; }
hold_latency() { "$E2E_PYTHON" "$here/hold_latency.py" "$@"; }

# ---------------------------------------------------------------- tocka
t0=$EPOCHREALTIME
start_tocka
sleep_after "$t0" 20
progress "load average $load_before; tocka idle for ${seconds} s"
idle=$(measure_procs "$seconds" "$TOCKA_PID") || fail "tocka ended"
progress "tocka: hot key to hold, $holds times"
hold_latency keys "$holds" 0x6b --mods 0xffe3,0xffe9 >"$out/tocka" || fail "tocka's holds: $(tail -n 2 "$out/tocka")"
press_keys ctrl+alt+k
wait_for 10 held || fail "the hot key did not hold"
sleep 5
progress "tocka holding for ${seconds} s"
holding=$(measure_procs "$seconds" "$TOCKA_PID") || fail "tocka ended"
press_keys ctrl+alt+k
wait_for 10 released || fail "the hot key did not let go"
stop_tocka

# ---------------------------------------------------------------- caffeinate
progress "caffeinate: start to hold, $holds times"
hold_latency saver "$holds" -- caffeinate sleep 1000 >"$out/caffeinate" || fail "caffeinate's holds: $(tail -n 2 "$out/caffeinate")"
saver_timeout() { xset q | awk '/timeout:/ {print $2; exit}'; }
saver_timeout_is() { [ "$(saver_timeout)" = "$1" ]; }
setsid caffeinate sleep 1000 >>"$E2E_LOG_DIR/caffeinate.log" 2>&1 &
caff=$!
_e2e_started_pids+=("$caff")
wait_for 10 saver_timeout_is 0 || fail "caffeinate did not turn the screen saver off"
sleep 5
# caffeinate and what it started: sleep, and xdg-screensaver's watch of its window.
descendants() { local p; for p in $(pgrep -P "$1"); do echo "$p"; descendants "$p"; done; }
mapfile -t family < <(echo "$caff"; descendants "$caff")
progress "caffeinate holding for ${seconds} s (processes ${family[*]})"
rss0=0
for p in "${family[@]}"; do rss0=$((rss0 + $(rss_kb "$p"))); done
peer=$(measure_procs "$seconds" "${family[@]}") || fail "caffeinate or a process of it ended"
kill -TERM -- "-$caff" 2>/dev/null
wait_for 10 saver_timeout_is 600 || echo "keep_awake: the screen saver's timeout did not come back" >&2

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out" "$seconds" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" "$idle" "$holding" "$peer" "$rss0" "${#family[@]}" <<'PY'
import os, statistics, sys
out, seconds, before, after = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
idle, holding, peer = ([float(v) for v in a.split()] for a in sys.argv[5:8])
peer_rss, family = float(sys.argv[8]) / 1024, int(sys.argv[9])
def p95(vs):
    vs = sorted(vs)
    return vs[min(len(vs) - 1, int(round(0.95 * (len(vs) - 1))))]
print("load average before the run: %s; after: %s" % (before, after))
print("%-44s %6s %9s %8s %8s %8s" % ("start to hold", "holds", "median ms", "p95 ms", "min ms", "max ms"))
med = {}
for name, label in (("tocka", "tocka (hot key to logind's list)"), ("caffeinate", "caffeinate (start to saver off)")):
    vs = [float(l) for l in open(os.path.join(out, name)) if l.strip()]
    med[name] = statistics.median(vs)
    print("%-44s %6d %9.2f %8.2f %8.2f %8.2f" % (label, len(vs), med[name], p95(vs), min(vs), max(vs)))
print("tocka's median %.3f x caffeinate's (target at most 0.1): %s"
      % (med["tocka"] / med["caffeinate"], "met" if med["tocka"] <= 0.1 * med["caffeinate"] else "NOT met"))
print("over %s s; CPU %% of one core; RSS MiB" % seconds)
print("%-44s %8s %9s %9s" % ("", "cpu %", "RSS MiB", "peak MiB"))
print("%-44s %8.3f %9.1f %9.1f" % ("tocka idle, from 20 s after start", idle[0], idle[2], idle[3]))
print("%-44s %8.3f %9.1f %9.1f" % ("tocka holding, from 5 s after the hot key", holding[0], holding[2], holding[3]))
print("%-44s %8.3f %9.1f %9s" % ("caffeinate holding (%d processes)" % family, sum(peer[:family]), peer_rss, ""))
dc, dm = holding[0] - idle[0], holding[2] - idle[2]
print("holding adds %+.3f %% of a core (target within 0.05): %s; %+.2f MiB (target at most 1): %s"
      % (dc, "met" if abs(dc) <= 0.05 else "NOT met", dm, "met" if dm <= 1 else "NOT met"))
PY
