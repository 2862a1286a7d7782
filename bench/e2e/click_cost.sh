#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What clicking costs the whole machine: CPU ticks (utime + stime, see getconf CLK_TCK) of tocka,
# the session's PulseAudio server, the X server (Xvfb) and the compositor (xcompmgr) over a run of
# XTest clicks, beside bucklespring (`buckle -g 100 -f`, a key-sound player) over as many XTest
# key presses, in one private session with nothing else holding the null sink awake (the
# session's keeper stream is ended, nothing records the sink).
#
#   bench/e2e/click_cost.sh [BUILD_DIR]        (default: build)
#   ROUNDS=3 FAST_COUNT=200 FAST_INTERVAL=0.12 SLOW_COUNT=20 SLOW_INTERVAL=3 bench/e2e/click_cost.sh build
#
# Each round, taking turns: tocka with ripples on, tocka with ripples off (each started afresh,
# release sounds as the defaults have them), then bucklespring; each at the fast pace (FAST_COUNT
# events FAST_INTERVAL s apart, 8-10 a second) and at the slow pace (SLOW_COUNT events
# SLOW_INTERVAL s apart). A phase counts from its first event to a second after its last.
# Figures are ticks per 200 events (medians over the rounds, the total's spread beside).
# Targets at the fast pace: tocka + server + X server + compositor with ripples on at most 1.5x
# bucklespring's total, with ripples off at most 1.0x.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 3600 "$@"
rounds=${ROUNDS:-3}
fast_count=${FAST_COUNT:-200} fast_interval=${FAST_INTERVAL:-0.12}
slow_count=${SLOW_COUNT:-20} slow_interval=${SLOW_INTERVAL:-3}
buckle=$(command -v buckle || echo /usr/games/buckle)
for n in "$rounds" "$fast_count" "$slow_count"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS, FAST_COUNT and SLOW_COUNT must be whole numbers above 0"
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "click_cost: $*" >&2; }

server=$(pulse_server_pid) || fail "found no PulseAudio server of this session"
xserver=$(session_process Xvfb) || fail "found no Xvfb of this session"
compositor=$(session_process xcompmgr) || fail "found no xcompmgr of this session"
stop_keeper_stream
results="$E2E_ROOT/click_cost.txt"
: >"$results"

# phase LABEL PID clicks|keys COUNT INTERVAL: appends "LABEL PROGRAM SERVER XSERVER COMPOSITOR" in
# ticks per 200 events to the results.
phase() {
  local label=$1 pid=$2 kind=$3 count=$4 interval=$5 p
  local -a before=() after=()
  for p in "$pid" "$server" "$xserver" "$compositor"; do before+=("$(cpu_ticks "$p")") || fail "a process ended"; done
  if [ "$kind" = clicks ]; then
    xsend clicks 640 500 "$count" --interval "$interval" --hold 0.03 || fail "the click sender failed"
  else
    xsend keys 38 "$count" --interval "$interval" --hold 0.03 || fail "the key sender failed"
  fi
  sleep 1
  for p in "$pid" "$server" "$xserver" "$compositor"; do after+=("$(cpu_ticks "$p")") || fail "a process ended"; done
  awk -v l="$label" -v b="${before[*]}" -v a="${after[*]}" -v n="$count" 'BEGIN {
    split(b, x, " "); split(a, y, " "); printf "%s", l
    for (i = 1; i <= 4; i++) printf " %.1f", (y[i] - x[i]) * 200 / n
    printf "\n" }' >>"$results"
}

# tocka started afresh with ripples on or off; measured once its sound output has gone quiet.
tocka_phases() { # true|false NAME
  prefs_set "{\"rippleEnabled\": $1}"
  start_tocka
  sleep 3
  tocka_sounding() { xsend clicks 640 500 1 && has_stream "$TOCKA_PID"; }
  wait_for 30 tocka_sounding || fail "tocka's clicks never reached the sound server"
  sleep 3
  progress "round $round: tocka, $2, $fast_count clicks ${fast_interval} s apart"
  phase "fast:tocka,_$2" "$TOCKA_PID" clicks "$fast_count" "$fast_interval"
  sleep 3
  progress "round $round: tocka, $2, $slow_count clicks ${slow_interval} s apart"
  phase "slow:tocka,_$2" "$TOCKA_PID" clicks "$slow_count" "$slow_interval"
  stop_tocka
}

for ((round = 1; round <= rounds; round++)); do
  tocka_phases true "ripples_on"
  tocka_phases false "ripples_off"
  if [ -x "$buckle" ]; then
    "$buckle" -g 100 -f >"$E2E_LOG_DIR/buckle.log" 2>&1 &
    buckle_pid=$!
    _e2e_started_pids+=("$buckle_pid")
    wait_for 10 has_stream "$buckle_pid" || fail "bucklespring opened no stream"
    sleep 3
    progress "round $round: bucklespring, $fast_count keys ${fast_interval} s apart"
    phase "fast:bucklespring" "$buckle_pid" keys "$fast_count" "$fast_interval"
    sleep 3
    progress "round $round: bucklespring, $slow_count keys ${slow_interval} s apart"
    phase "slow:bucklespring" "$buckle_pid" keys "$slow_count" "$slow_interval"
    kill "$buckle_pid" 2>/dev/null
    wait_for 10 no_stream "$buckle_pid" || fail "bucklespring's stream stayed"
  elif [ "$round" = 1 ]; then
    echo "click_cost: bucklespring (buckle) is not installed; measured tocka alone" >&2
  fi
done

echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU ticks per 200 events ($(getconf CLK_TCK) a second), medians of $rounds rounds; total's min-max in brackets"
echo "fast: $fast_count events ${fast_interval} s apart; slow: $slow_count events ${slow_interval} s apart"
awk "$awk_stats"'
  {
    if (!($1 in seen)) { seen[$1] = 1; order[++rows] = $1 }
    total = $2 + $3 + $4 + $5
    for (i = 2; i <= 5; i++) col[$1, i] = col[$1, i] " " $i
    col[$1, 6] = col[$1, 6] " " total
    if (!(($1, "lo") in col) || total < col[$1, "lo"]) col[$1, "lo"] = total
    if (!(($1, "hi") in col) || total > col[$1, "hi"]) col[$1, "hi"] = total
  }
  END {
    printf "%-26s %8s %8s %8s %9s %8s\n", "", "program", "server", "Xvfb", "xcompmgr", "total"
    for (r = 1; r <= rows; r++) {
      k = order[r]; name = k; gsub(/_/, " ", name)
      printf "%-26s", name
      for (i = 2; i <= 6; i++) { m[k, i] = median(col[k, i]); printf " %8.1f", m[k, i] }
      printf "  [%.0f-%.0f]\n", col[k, "lo"], col[k, "hi"]
    }
    for (p = 1; p <= 2; p++) {
      pace = p == 1 ? "fast" : "slow"; b = m[pace ":bucklespring", 6]
      if (b <= 0) continue
      on = m[pace ":tocka,_ripples_on", 6]; off = m[pace ":tocka,_ripples_off", 6]
      if (pace == "fast")
        printf "%s: ripples on %.2f x bucklespring (target <= 1.5: %s), ripples off %.2f x (target <= 1.0: %s)\n",
          pace, on / b, (on <= 1.5 * b ? "met" : "MISSED"), off / b, (off <= b ? "met" : "MISSED")
      else
        printf "%s: ripples on %.2f x bucklespring, ripples off %.2f x\n", pace, on / b, off / b
    }
  }' "$results"
