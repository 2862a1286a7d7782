#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What tocka's keyboard sounds cost in CPU, beside bucklespring (`buckle -g 100 -f`, a key-sound
# player), in one private session with the PulseAudio null sink. Every figure is given for the
# program alone and together with the session's PulseAudio server (its CPU counts as the cost of
# whoever makes it work, as in sound_output.sh).
#
#   bench/e2e/key_cost.sh [BUILD_DIR]           (default: build)
#   SECONDS_EACH=60 bench/e2e/key_cost.sh build
#
# 1. typing: SECONDS_EACH of XTest presses of "a", 8 a second, into an xterm, for tocka with
#    keyboard sounds on, then (tocka stopped) for bucklespring;
# 2. at rest: tocka over SECONDS_EACH once its output has closed after the last key (some 15 s
#    after it), keyboard sounds still on and listening; bucklespring idle as long, some seconds
#    after its last key.
# Target: tocka at rest at most a tenth of bucklespring idle (each alone).
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
seconds=${SECONDS_EACH:-60}
buckle=$(command -v buckle || echo /usr/games/buckle)
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 3 ]; then
  fail "SECONDS_EACH must be a whole number of seconds, at least 3"
fi
key=38 # "a"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "key_cost: $*" >&2; }

server=$(pulse_server_pid) || fail "found no PulseAudio server of this session"
stop_keeper_stream
start_xterm 80x24+200+150
typing() { # PID: measures PID and the server over SECONDS_EACH of 8 presses a second
  xsend keys "$key" $((seconds * 8)) --interval 0.125 --hold 0.02 &
  local sender=$!
  measure_procs "$seconds" "$1" "$server" || fail "the program or the server ended"
  wait "$sender" || fail "the key sender failed"
}

# ---------------------------------------------------------------- tocka, keyboard sounds on
keyboard_sounds_on
prefs_set '{"releaseVolume": 0}'
start_tocka
wait_for 60 keyboard_takes_ready || fail "keyboard sounds rendered no 16 takes"
tocka_sounding() { xsend keys "$key" 1 && has_stream "$TOCKA_PID"; }
wait_for 30 tocka_sounding || fail "tocka's keyboard sounds never reached the sound server"
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
progress "load average $load_before; tocka, 8 keys a second for ${seconds} s"
typing_tocka=$(typing "$TOCKA_PID")
progress "waiting for tocka's output to close after the last key"
t_last=$EPOCHREALTIME
wait_for 60 no_stream "$TOCKA_PID" || fail "tocka's output stayed open after typing"
rest_after=$(awk -v a="$t_last" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
progress "tocka at rest for ${seconds} s"
rest_tocka=$(measure_procs "$seconds" "$TOCKA_PID" "$server") || fail "tocka or the server ended"
threads_tocka=$(for dir in /proc/"$TOCKA_PID"/task/*; do cat "$dir/comm"; done 2>/dev/null | sort | uniq -c | awk '{ printf "%s%s(%d)", (NR > 1 ? ", " : ""), $2, $1 }')
stop_tocka

# ---------------------------------------------------------------- bucklespring
typing_buckle="" rest_buckle=""
if [ -x "$buckle" ]; then
  "$buckle" -g 100 -f >"$E2E_LOG_DIR/buckle.log" 2>&1 &
  buckle_pid=$!
  _e2e_started_pids+=("$buckle_pid")
  wait_for 10 has_stream "$buckle_pid" || fail "bucklespring opened no stream"
  xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
  progress "bucklespring, 8 keys a second for ${seconds} s"
  typing_buckle=$(typing "$buckle_pid")
  sleep 5 # its last sound rings for about 0.35 s; the idle phase starts some seconds after it
  progress "bucklespring idle for ${seconds} s"
  rest_buckle=$(measure_procs "$seconds" "$buckle_pid" "$server") || fail "bucklespring or the server ended"
  kill "$buckle_pid" 2>/dev/null
else
  echo "key_cost: bucklespring (buckle) is not installed; measured tocka alone" >&2
fi

# ---------------------------------------------------------------- tables
row() { # NAME MEASURED_ROW
  local cpu srv
  read -r cpu srv _ <<<"$2"
  awk -v n="$1" -v c="$cpu" -v s="$srv" 'BEGIN { printf "%-44s %8.2f %9.2f %11.2f\n", n, c, s, c + s }'
}
echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU as % of one core over ${seconds} s; server: the session's PulseAudio"
printf '%-44s %8s %9s %11s\n' phase "cpu %" "server %" "together %"
row "tocka, typing 8 keys a second" "$typing_tocka"
[ -n "$typing_buckle" ] && row "bucklespring, typing 8 keys a second" "$typing_buckle"
row "tocka at rest, from ${rest_after} s after the last key" "$rest_tocka"
[ -n "$rest_buckle" ] && row "bucklespring idle, from 5 s after" "$rest_buckle"
echo "tocka's threads at rest: $threads_tocka"
if [ -n "$rest_buckle" ]; then
  read -r t_cpu _ <<<"$rest_tocka"
  read -r b_cpu _ <<<"$rest_buckle"
  tick=$(awk -v t="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { print 100 / t / s }')
  awk -v t="$t_cpu" -v b="$b_cpu" -v r="$tick" 'BEGIN {
    limit = b / 10
    printf "tocka at rest %.3f %% against 0.1 x bucklespring idle = %.3f %% (one tick: %.3f %%): %s\n", t, limit, r,
      (t <= limit ? "met" : sprintf("MISSED by %.3f %% of a core (%.1f x the limit)", t - limit, (limit > 0 ? t / limit : 0))) }'
fi
