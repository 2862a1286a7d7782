#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Agent alert to sound, end to end, beside paplay: from tocka's D-Bus "HandleLinks" call with a
# claude stop link to the first sample of the chime on the PulseAudio null sink, and from the
# start of `paplay` on the same WAV file (tocka's own chime-v1.wav) to its first sample, taking
# turns in one recording. Then the whole hook command's time to return, as Claude Code runs it
# (`sh -c "xdg-open 'tocka://agent?agent=claude&event=stop'"`), with tocka running and with no
# tocka running (the command then starts it, detached).
#
#   bench/agent/alert_latency.sh [BUILD_DIR]       (default: build)
#   COUNT=100 INTERVAL=5.1 HOOK_RUNS=20 GLOW=1 bench/agent/alert_latency.sh build
#
# tocka allows one alert of an agent and event every 2 s and 12 a minute, so alerts go 5.1 s
# apart (its output stream is then corked between alerts, not closed). GLOW=0 switches the
# edge glow off, to see what drawing it costs the sound. Prints one row per
# source: events, misses, median, p95, min and max in milliseconds; then the hook command's
# return times.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/../e2e/in_session.sh" 1800 "$@"
count=${COUNT:-100}
interval=${INTERVAL:-5.1}
hook_runs=${HOOK_RUNS:-20}
glow=${GLOW:-1}
out="$E2E_ROOT/agent-latency"
mkdir -p "$out"
agent_dir="$repo/bench/agent"
hook="xdg-open 'tocka://agent?agent=claude&event=stop'"
echo "alert_latency: load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# Click sounds off (nothing else on the sink); tocka made the handler of tocka:// links as its
# pane does it: its desktop entry in the test home and xdg-mime.
prefs_set '{"pressVolume": 0, "releaseVolume": 0, "scrollVolume": 0, "rippleEnabled": false}'
if [ "$glow" = 0 ]; then
  defaults_set tool.agent-alerts '{"json": {"enabled": true, "volume": 0.7, "claude": true, "codex": true, "glow": false, "tones": {}}}'
fi
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=tocka\nExec=%s %%u\nNoDisplay=true\nMimeType=x-scheme-handler/tocka;\n' \
  "$TOCKA_BIN" >"$XDG_DATA_HOME/applications/com.tocka.app.desktop"
xdg-mime default com.tocka.app.desktop x-scheme-handler/tocka || fail "xdg-mime could not register tocka"
start_tocka
wav="$XDG_DATA_HOME/Tocka/AgentSounds/chime-v1.wav"
wait_for 20 test -s "$wav" || fail "tocka wrote no $wav"
sleep 1 # start-up work (preloading the tones, first saves) is not measured

printf '%-28s %5s %6s %8s %8s %8s %8s\n' source events misses median p95 min max
"$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "tocka=tocka (D-Bus alert)" \
  --label "paplay=paplay (same WAV)" -- \
  "$E2E_PYTHON" "$agent_dir/alert_sender.py" --log "$out/send.log" --count "$count" --interval "$interval" --wav "$wav" ||
  fail "the measurement failed"

# The hook command's time to return, tocka running (each run is one link: past the rate limit
# most are dropped, which does not change how long the command takes).
ms_of() { "$E2E_PYTHON" -c 'import statistics, sys; v = sorted(float(x) for x in sys.argv[1:]); print("median %.1f ms, p95 %.1f ms, max %.1f ms (%d runs)" % (statistics.median(v), v[min(len(v) - 1, round(0.95 * (len(v) - 1)))], v[-1], len(v)))' "$@"; }
times=()
for ((i = 0; i < hook_runs; i++)); do
  t0=$EPOCHREALTIME
  sh -c "$hook" >/dev/null 2>&1 || fail "the hook command failed"
  times+=("$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { print (b - a) * 1000 }')")
done
echo "hook command, tocka running: $(ms_of "${times[@]}")"

# With no tocka running the command starts one, which detaches; stopped again after each run.
stop_tocka
bus_owner_pid() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:com.tocka.app 2>/dev/null | awk '{print $2}'
}
no_owner() { [ -z "$(bus_owner_pid)" ]; }
cold=()
for ((i = 0; i < 5; i++)); do
  t0=$EPOCHREALTIME
  sh -c "$hook" >/dev/null 2>&1 || fail "the hook command failed with no tocka running"
  cold+=("$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { print (b - a) * 1000 }')")
  wait_for 20 bus_owner_pid || fail "the hook command started no tocka"
  pid=$(bus_owner_pid)
  _e2e_started_pids+=("$pid")
  kill -TERM "$pid"
  wait_for 15 no_owner || fail "the started tocka did not end"
done
echo "hook command, no tocka running: $(ms_of "${cold[@]}")"
