#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What tocka's sound output costs and how fast it answers, beside ordinary players, in one
# private session with the PulseAudio null sink. The sound server's CPU is counted as the cost
# of whoever makes it work: every CPU figure is given for the program alone and for the program
# together with the session's PulseAudio server.
#
#   bench/e2e/sound_output.sh [BUILD_DIR]       (default: build)
#   SECONDS_EACH=60 RESTS="0.5:40 3:40 20:12" bench/e2e/sound_output.sh build
#
# 1. working pace: tocka over SECONDS_EACH of one XTest click every 3 s on the empty desktop;
#    paplay playing one continuous tone as long;
# 2. busy: tocka over SECONDS_EACH of 10 clicks a second; bucklespring (`buckle -g 100 -f`) over
#    as long of 10 XTest key presses a second;
# 3. latency after a rest: from an XTest press to the first sample of its sound on the null sink
#    (onset_latency.py, presses from rest_sender.py), for each REST:COUNT of RESTS (seconds of
#    silence before the press: COUNT presses), tocka's clicks beside bucklespring's keys;
# 4. tocka idle (SECONDS_EACH from 5 s after its start) and at rest (SECONDS_EACH from 20 s
#    after the last click), with its resident memory.
# tocka runs with its default preferences for 1, 2 and 4, with the release sound off for 3 (one
# onset per press). The session's silent keeper stream is stopped first: an open stream with a
# small buffer makes the server render all the time, which would be counted against everyone.
# Prints one table per part; bucklespring is left out, with a message, when it is missing.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 2400 "$@"
seconds=${SECONDS_EACH:-60}
read -r -a rests <<<"${RESTS:-0.5:40 3:40 20:12}"
buckle=$(command -v buckle || echo /usr/games/buckle)
out="$E2E_ROOT/sound-output"
mkdir -p "$out"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 3 ]; then
  fail "SECONDS_EACH must be a whole number of seconds, at least 3"
fi
[ "${#rests[@]}" -ge 1 ] || fail "RESTS names no rest"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "sound_output: $*" >&2; }

# The latency the server runs the null sink at now ("configured"), in microseconds: the least any
# stream on it asks for.
sink_latency_us() {
  pactl list sinks | awk -v sink="$E2E_SINK" '
    $1 == "Name:" { here = ($2 == sink) }
    here && /configured/ { for (i = 1; i < NF; i++) if ($i == "configured") { print $(i + 1); exit } }'
}

# "TID TICKS NAME" for every thread of PID.
thread_ticks() {
  local dir
  for dir in /proc/"$1"/task/*; do
    { echo "${dir##*/} $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$dir/stat") $(<"$dir/comm")"; } 2>/dev/null
  done
}

server=$(pulse_server_pid) || fail "found no PulseAudio server of this session"
stop_keeper_stream
progress "load average before the run: $load_before; PulseAudio server pid $server"

# ---------------------------------------------------------------- tocka as a user runs it
start_tocka
rss_start=$(rss_kb)
sleep 5 # start-up work (sound preloading, first saves) is not idle cost
corked_state=$(pactl list sink-inputs | awk -v pid="$TOCKA_PID" '
  /^Sink Input #/ { corked = "" } /Corked:/ { corked = $2 }
  $0 ~ "application.process.id = \"" pid "\"" { print (corked == "yes" ? "corked" : "playing"); exit }')
latency_open=$(sink_latency_us)
progress "tocka idle for ${seconds} s"
idle=$(measure_procs "$seconds" "$TOCKA_PID" "$server") || fail "tocka or the server ended"

progress "tocka, a click every 3 s for ${seconds} s"
xsend clicks 640 500 $((seconds / 3)) --interval 3 &
sender=$!
pace_tocka=$(measure_procs "$seconds" "$TOCKA_PID" "$server") || fail "tocka or the server ended"
wait "$sender" || fail "the click sender failed"

progress "tocka, 10 clicks a second for ${seconds} s"
xsend clicks 640 500 $((seconds * 10)) --interval 0.1 --hold 0.02 &
sender=$!
thread_ticks "$TOCKA_PID" >"$out/threads-before"
busy_tocka=$(measure_procs "$seconds" "$TOCKA_PID" "$server") || fail "tocka or the server ended"
thread_ticks "$TOCKA_PID" >"$out/threads-after"
wait "$sender" || fail "the click sender failed"

# At rest: the output closes 15 s after the last sound.
sleep 20
closed_at_rest=yes
has_stream "$TOCKA_PID" && closed_at_rest=no
latency_closed=$(sink_latency_us)
progress "tocka at rest for ${seconds} s"
rest=$(measure_procs "$seconds" "$TOCKA_PID" "$server") || fail "tocka or the server ended"
stop_tocka

# ---------------------------------------------------------------- the others, tocka not running
tone="$out/tone.wav"
"$E2E_PYTHON" - "$tone" $((seconds + 10)) <<'PY' || fail "could not write the tone"
import math, struct, sys, wave
path, seconds = sys.argv[1], int(sys.argv[2])
rate = 48000
# 440 Hz at a quarter of full scale: one second holds whole periods, so it repeats seamlessly.
second = b"".join(struct.pack("<hh", v, v) for v in
                  (round(8192 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate)))
with wave.open(path, "wb") as f:
    f.setnchannels(2)
    f.setsampwidth(2)
    f.setframerate(rate)
    for _ in range(seconds):
        f.writeframes(second)
PY
progress "paplay, a tone for ${seconds} s"
paplay --client-name=bench-tone "$tone" >"$E2E_LOG_DIR/paplay.log" 2>&1 &
player=$!
_e2e_started_pids+=("$player")
wait_for 10 has_stream "$player" || fail "paplay opened no stream"
pace_paplay=$(measure_procs "$seconds" "$player" "$server") || fail "paplay or the server ended"
kill "$player"
wait "$player" 2>/dev/null

busy_buckle=""
if [ -x "$buckle" ]; then
  "$buckle" -g 100 -f >"$E2E_LOG_DIR/buckle.log" 2>&1 &
  buckle_pid=$!
  _e2e_started_pids+=("$buckle_pid")
  wait_for 10 has_stream "$buckle_pid" || fail "bucklespring opened no stream"
  sleep 1 # its start-up
  progress "bucklespring, 10 key presses a second for ${seconds} s"
  xsend keys 38 $((seconds * 10)) --interval 0.1 --hold 0.02 &
  sender=$!
  busy_buckle=$(measure_procs "$seconds" "$buckle_pid" "$server") || fail "bucklespring or the server ended"
  wait "$sender" || fail "the key sender failed"
else
  echo "sound_output: bucklespring (buckle) is not installed; measuring tocka and paplay alone" >&2
  buckle_pid=""
fi

# ---------------------------------------------------------------- latency after a rest
# One recording for both: tocka's clicks on the empty desktop (release sound off, so a press is
# one clean onset; its sound lasts about 45 ms), bucklespring's presses of "a" (key code 38, which
# goes to no window; its sounds ring for about 0.35 s).
prefs_set '{"releaseVolume": 0}'
start_tocka
labels=()
sources=(--click 640 500 0.1)
[ -n "$buckle_pid" ] && sources+=(--key 38 0.4)
for ((i = 1; i <= ${#rests[@]}; i++)); do
  labels+=(--label "r$i-click=tocka, rest ${rests[i - 1]%%:*} s" --label "r$i-key=bucklespring, rest ${rests[i - 1]%%:*} s")
done
progress "latency after rests (${rests[*]})"
"$E2E_PYTHON" "$here/onset_latency.py" --out "$out" "${labels[@]}" -- \
  "$E2E_PYTHON" "$here/rest_sender.py" --log "$out/send.log" "${sources[@]}" "${rests[@]}" \
  >"$out/latency" || fail "the latency measurement failed"
rss_end=$(rss_kb)
stop_tocka
[ -z "$buckle_pid" ] || kill "$buckle_pid" 2>/dev/null

# ---------------------------------------------------------------- tables
# "CPU [SERVER]" of a measure_procs row; the rest of it is memory.
read -r idle_cpu idle_server idle_r0 idle_r1 idle_peak <<<"$idle"
read -r rest_cpu rest_server rest_r0 rest_r1 rest_peak <<<"$rest"
row() { # NAME MEASURED_ROW
  local cpu srv
  read -r cpu srv _ <<<"$2"
  awk -v n="$1" -v c="$cpu" -v s="$srv" 'BEGIN { printf "%-34s %8.2f %9.2f %11.2f\n", n, c, s, c + s }'
}
# Says whether VALUE <= LIMIT, and by how much it misses.
verdict() {
  awk -v v="$1" -v l="$2" 'BEGIN {
    if (v <= l) printf "met"; else printf "MISSED by %.0f %% (%.2f over)", (v / l - 1) * 100, v - l }'
}
header() { printf '%-34s %8s %9s %11s\n' program "cpu %" "server %" "together %"; }

echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== 1. Working pace (${seconds} s each; CPU as % of one core; server: the session's PulseAudio)"
header
row "tocka, a click every 3 s" "$pace_tocka"
row "paplay, one continuous tone" "$pace_paplay"
read -r t_cpu t_srv _ <<<"$pace_tocka"
read -r p_cpu p_srv _ <<<"$pace_paplay"
# CPU time is counted in clock ticks: below one tick in the phase, the ratio has a lower bound.
tick=$(awk -v t="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { print 100 / t / s }')
ratio=$(awk -v a="$t_cpu" -v b="$t_srv" -v c="$p_cpu" -v d="$p_srv" -v r="$tick" \
  'BEGIN { printf "%.1f", (a + b) / (c + d > r ? c + d : r) }')
bound=$(awk -v c="$p_cpu" -v d="$p_srv" -v r="$tick" 'BEGIN { if (c + d < r) printf "at least " }')
if [ -n "$bound" ] && awk -v r="$ratio" 'BEGIN { exit !(r <= 10) }'; then
  judged="not decided: paplay and the server used less than a tick (a longer SECONDS_EACH tells)"
else
  judged=$(verdict "$ratio" 10)
fi
echo "(tocka + server) / (paplay + server) = $bound$ratio: target <= 10 $judged"
echo "tocka alone $t_cpu %: target <= 0.5 % $(verdict "$t_cpu" 0.5)"
echo "the null sink runs at ${latency_open:-?} us with tocka's stream open (${corked_state:-not found} 5 s after start), at ${latency_closed:-?} us with it closed"

echo
echo "== 2. Busy (${seconds} s each)"
header
row "tocka, 10 clicks a second" "$busy_tocka"
[ -n "$busy_buckle" ] && row "bucklespring, 10 keys a second" "$busy_buckle"
read -r b_cpu _ <<<"$busy_tocka"
echo "tocka alone $b_cpu %: target <= 5.45 % $(verdict "$b_cpu" 5.45)"
echo "tocka per thread, % of a core (threads that ended meanwhile are not counted):"
awk -v t="$(getconf CLK_TCK)" -v s="$seconds" '
  FNR == NR { before[$1] = $2; next }
  { tid = $1; ticks = $2; $1 = ""; $2 = ""; sub(/^ +/, "")
    used[$0] += ticks - (tid in before ? before[tid] : 0) }
  END { for (name in used) if (used[name] > 0) printf "%8.2f  %s\n", used[name] / t / s * 100, name }' \
  "$out/threads-before" "$out/threads-after" | sort -rn

echo
echo "== 3. Latency after a rest: XTest press to first sample on the null sink, ms"
printf '%-28s %5s %6s %8s %8s %8s %8s\n' source events misses median p95 min max
cat "$out/latency"

echo
echo "== 4. tocka idle and at rest (${seconds} s each)"
printf '%-34s %8s %9s %9s %9s %9s\n' phase "cpu %" "server %" "rss MiB" "end MiB" "peak MiB"
printf '%-34s %8.2f %9.2f %9.1f %9.1f %9.1f\n' "idle, from 5 s after start" "$idle_cpu" "$idle_server" "$idle_r0" "$idle_r1" "$idle_peak"
printf '%-34s %8.2f %9.2f %9.1f %9.1f %9.1f\n' "at rest, from 20 s after clicks" "$rest_cpu" "$rest_server" "$rest_r0" "$rest_r1" "$rest_peak"
echo "tocka's stream closed at rest: $closed_at_rest; RSS right after start $(awk -v k="$rss_start" 'BEGIN { printf "%.1f", k / 1024 }') MiB (first run), at the end of the latency run $(awk -v k="$rss_end" 'BEGIN { printf "%.1f", k / 1024 }') MiB (second run)"
