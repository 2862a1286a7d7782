#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What a running focus countdown adds to the program that runs it, beside gnome-pomodoro
# (Debian gnome-shell-pomodoro, started through its D-Bus service org.gnome.Pomodoro; not
# installed by scripts/setup-deps because it pulls in gnome-shell), in one private session:
#
#   bench/e2e/focus_countdown.sh [BUILD_DIR]           (default: build)
#   SECONDS_EACH=300 IDLE_SECONDS=120 bench/e2e/focus_countdown.sh build
#
# Both programs run side by side, menus and windows closed, no ambience:
#   1. idle for IDLE_SECONDS: tocka without a countdown, gnome-pomodoro's service started;
#   2. running for SECONDS_EACH: tocka's 25-minute countdown (started by a stored countdown and a
#      restart), gnome-pomodoro's Start.
# Per program: CPU (% of one core) and wakeups (context switches of all its threads) a second,
# and what the countdown adds (running minus idle). Target: tocka's additions at most 1.0x
# gnome-pomodoro's, on both.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1800 "$@"
seconds=${SECONDS_EACH:-300}
idle_seconds=${IDLE_SECONDS:-120}
command -v gnome-pomodoro >/dev/null || fail "gnome-pomodoro is needed: apt-get install gnome-shell-pomodoro"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "focus_countdown: $*" >&2; }
pomodoro() { gdbus call --session --dest org.gnome.Pomodoro --object-path /org/gnome/Pomodoro "$@"; }
# "CPU% WAKEUPS/s" of each PID over S seconds, one pair a line.
cpu_and_wakeups() {
  local s=$1 pid
  shift
  local -a w0=() w1=()
  for pid in "$@"; do w0+=("$(ctx_switches "$pid")"); done
  local t0=$EPOCHREALTIME cpu
  cpu=$(measure_procs "$s" "$@") || fail "a measured program ended"
  for pid in "$@"; do w1+=("$(ctx_switches "$pid")"); done
  local t1=$EPOCHREALTIME i=0
  for pid in "$@"; do
    awk -v c="$(cut -d' ' -f$((i + 1)) <<<"$cpu")" -v a="${w0[$i]}" -v b="${w1[$i]}" -v t0="$t0" -v t1="$t1" \
      'BEGIN { printf "%s %.2f\n", c, (b - a) / (t1 - t0) }'
    i=$((i + 1))
  done
}
prefs_set '{"enabled": false}'
no_ambience='"ambientsOn":[],"totals":{"days":{}}'
defaults_set tool.focus-timer "{\"json\":{$no_ambience}}"

# ---------------------------------------------------------------- both idle
start_tocka
# The bus starts the service with its own environment: it needs the display.
dbus-update-activation-environment DISPLAY XAUTHORITY HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME \
  XDG_RUNTIME_DIR PULSE_SERVER 2>/dev/null
pomodoro --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
wait_for 20 pgrep -x gnome-pomodoro >/dev/null
pomodoro_pid=$(pgrep -n -x gnome-pomodoro)
[ -n "$pomodoro_pid" ] || fail "org.gnome.Pomodoro started no gnome-pomodoro"
_e2e_started_pids+=("$pomodoro_pid")
sleep 5
progress "load average $load_before; both idle for ${idle_seconds} s"
mapfile -t idle < <(cpu_and_wakeups "$idle_seconds" "$TOCKA_PID" "$pomodoro_pid")

# ---------------------------------------------------------------- both counting down
stop_tocka
now=$("$E2E_PYTHON" -c 'import time; print(time.time() - 978307200)')
defaults_set tool.focus-timer "{\"json\":{\"timer\":{\"phase\":\"running\",\"duration\":1500,\"endsAt\":$("$E2E_PYTHON" -c "print($now + 1500)"),\"segmentStart\":$now},$no_ambience}}"
start_tocka
pomodoro --method org.gnome.Pomodoro.Start >/dev/null || fail "gnome-pomodoro's Start failed"
state=$(pomodoro --method org.freedesktop.DBus.Properties.Get org.gnome.Pomodoro State 2>/dev/null)
[[ "$state" == *pomodoro* ]] || fail "gnome-pomodoro's state is \"$state\" after Start"
sleep 5
progress "both counting down for ${seconds} s"
mapfile -t running < <(cpu_and_wakeups "$seconds" "$TOCKA_PID" "$pomodoro_pid")
tocka_phase=$(defaults_get tool.focus-timer | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin)["timer"]["phase"])' 2>/dev/null)
[ "$tocka_phase" = running ] || fail "tocka's countdown is ${tocka_phase:-unreadable}, not running, after the phase"
pomodoro --method org.gnome.Pomodoro.Stop >/dev/null 2>&1
stop_tocka

# ---------------------------------------------------------------- table
echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "idle ${idle_seconds} s, counting down ${seconds} s; CPU as % of one core, wakeups = context switches a second"
printf '%-16s %10s %12s %12s %14s %12s %14s\n' program "idle cpu" "idle wake/s" "running cpu" "running wake/s" "added cpu" "added wake/s"
names=(tocka gnome-pomodoro)
for i in 0 1; do
  read -r ic iw <<<"${idle[$i]}"
  read -r rc rw <<<"${running[$i]}"
  awk -v n="${names[$i]}" -v ic="$ic" -v iw="$iw" -v rc="$rc" -v rw="$rw" \
    'BEGIN { printf "%-16s %10.3f %12.2f %12.3f %14.2f %12.3f %14.2f\n", n, ic, iw, rc, rw, rc - ic, rw - iw }'
done
read -r tic tiw <<<"${idle[0]}"; read -r trc trw <<<"${running[0]}"
read -r pic piw <<<"${idle[1]}"; read -r prc prw <<<"${running[1]}"
awk -v tc="$(awk -v a="$trc" -v b="$tic" 'BEGIN { print a - b }')" -v pc="$(awk -v a="$prc" -v b="$pic" 'BEGIN { print a - b }')" \
  -v tw="$(awk -v a="$trw" -v b="$tiw" 'BEGIN { print a - b }')" -v pw="$(awk -v a="$prw" -v b="$piw" 'BEGIN { print a - b }')" 'BEGIN {
  printf "added by the countdown, tocka against gnome-pomodoro: CPU %.3f vs %.3f %% (%s), wakeups %.2f vs %.2f /s (%s); target <= 1.0x\n",
    tc, pc, (tc <= pc ? "met" : "MISSED"), tw, pw, (tw <= pw ? "met" : "MISSED") }'
