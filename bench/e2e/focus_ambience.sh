#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What the focus timer's live ambience costs, beside sox's `play -q -n synth brownnoise`, in one
# private session with the PulseAudio null sink. Every figure is given for the program alone
# and together with the session's PulseAudio server, as in key_cost.sh:
#
#   bench/e2e/focus_ambience.sh [BUILD_DIR]           (default: build)
#   SECONDS_EACH=60 KINDS="brown rain cafe waves fan" bench/e2e/focus_ambience.sh build
#
# 1. sox's play making brown noise for SECONDS_EACH;
# 2. tocka with a running countdown (menu and panes closed) and one kind on at level 0.5, for
#    SECONDS_EACH each of KINDS, tocka started afresh for each. Measured once the ambience plays
#    alone: the click engine's stream, opened at launch, holds the sink at a few milliseconds
#    until it closes after its idle grace (15 s); STARTUP=1 measures from 3 s after launch
#    instead, that stretch included.
# Target: tocka's brown noise at most 1.0x play's (alone, and with the server).
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1800 "$@"
seconds=${SECONDS_EACH:-60}
kinds=${KINDS:-brown rain cafe waves fan}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 3 ]; then
  fail "SECONDS_EACH must be a whole number of seconds, at least 3"
fi
command -v play >/dev/null || fail "sox's play is needed (scripts/setup-deps)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "focus_ambience: $*" >&2; }
streams_of() { pactl list sink-inputs | grep -c "application.process.id = \"$1\""; }
one_stream() { [ "$(streams_of "$1")" = 1 ]; }
server=$(pulse_server_pid) || fail "found no PulseAudio server of this session"
stop_keeper_stream
prefs_set '{"enabled": false}'

# ---------------------------------------------------------------- sox
play -q -n synth brownnoise >"$E2E_LOG_DIR/play.log" 2>&1 &
play_pid=$!
_e2e_started_pids+=("$play_pid")
wait_for 10 has_stream "$play_pid" || fail "play opened no stream"
sleep 2
progress "load average $load_before; play, brown noise for ${seconds} s"
play_row=$(measure_procs "$seconds" "$play_pid" "$server") || fail "play or the server ended"
kill "$play_pid" 2>/dev/null
wait_for 10 no_stream "$play_pid" || fail "play's stream stayed"

# ---------------------------------------------------------------- tocka, one kind at a time
# A running hour-long countdown (seconds since 2001-01-01, as the timer stores them) with KIND on.
store_countdown_with() {
  local now
  now=$("$E2E_PYTHON" -c 'import time; print(time.time() - 978307200)')
  defaults_set tool.focus-timer "{\"json\":{\"timer\":{\"phase\":\"running\",\"duration\":3600,\"endsAt\":$("$E2E_PYTHON" -c "print($now + 3600)"),\"segmentStart\":$now},\"ambients\":{\"$1\":0.5},\"ambientsOn\":[\"$1\"],\"totals\":{\"days\":{}}}}"
}
declare -A rows
for kind in $kinds; do
  store_countdown_with "$kind"
  start_tocka
  wait_for 20 has_stream "$TOCKA_PID" || fail "tocka's ambience ($kind) reached no stream"
  sleep 3
  if [ "${STARTUP:-0}" != 1 ]; then
    wait_for 60 one_stream "$TOCKA_PID" || fail "tocka kept $(streams_of "$TOCKA_PID") streams open"
    sleep 2
  fi
  progress "tocka, $kind at 0.5 for ${seconds} s"
  rows[$kind]=$(measure_procs "$seconds" "$TOCKA_PID" "$server") || fail "tocka or the server ended"
  [ "$kind" = brown ] && threads=$(for dir in /proc/"$TOCKA_PID"/task/*; do cat "$dir/comm"; done 2>/dev/null | sort | uniq -c | awk '{ printf "%s%s(%d)", (NR > 1 ? ", " : ""), $2, $1 }')
  stop_tocka
done

# ---------------------------------------------------------------- table
row() { # NAME MEASURED_ROW
  local cpu srv
  read -r cpu srv _ <<<"$2"
  awk -v n="$1" -v c="$cpu" -v s="$srv" 'BEGIN { printf "%-40s %8.2f %9.2f %11.2f\n", n, c, s, c + s }'
}
echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU as % of one core over ${seconds} s; server: the session's PulseAudio; tocka $([ "${STARTUP:-0}" = 1 ] && echo "from 3 s after launch" || echo "with its ambience stream alone")"
printf '%-40s %8s %9s %11s\n' source "cpu %" "server %" "together %"
row "play -q -n synth brownnoise" "$play_row"
for kind in $kinds; do row "tocka, $kind at 0.5 (countdown running)" "${rows[$kind]}"; done
echo "tocka's threads (brown): ${threads:-}"
if [ -n "${rows[brown]:-}" ]; then
  read -r t_cpu t_srv _ <<<"${rows[brown]}"
  read -r p_cpu p_srv _ <<<"$play_row"
  awk -v t="$t_cpu" -v ts="$t_srv" -v p="$p_cpu" -v ps="$p_srv" 'BEGIN {
    printf "brown noise, tocka / play: alone %.2f x, with the server %.2f x (target <= 1.0: %s)\n",
      (p > 0 ? t / p : 0), (p + ps > 0 ? (t + ts) / (p + ps) : 0), (t <= p && t + ts <= p + ps ? "met" : "MISSED") }'
fi
