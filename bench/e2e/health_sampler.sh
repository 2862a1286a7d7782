#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What System Health's sampler costs beside two system monitors refreshing as often (every 2 s),
# with 500 extra processes running, in one private session:
#
#   bench/e2e/health_sampler.sh [BUILD_DIR]            (default: build)
#   SECONDS_EACH=120 bench/e2e/health_sampler.sh build
#
# The peers run the whole time, each in a tmux server of its own: `htop -d 20` and `btop` (its
# update_ms 2000). Over three phases of SECONDS_EACH each, the CPU of tocka, htop, btop and the
# two tmux servers (utime + stime, % of one core, as in key_cost.sh):
#   1. the "System Health" window open, port scans paused (TOCKA_HEALTH_NO_PORT_SCANS);
#   2. the window open with port scans (lsof every 5 s) and painting;
#   3. the window closed, only the tray's "More Tools" menu open (its summary samples).
# Targets, against htop: 1. at most 0.25x; 2. at most 1.0x; 3. at most 0.05x.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1800 "$@"
seconds=${SECONDS_EACH:-120}
extra=${EXTRA_PROCESSES:-500}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 3 ]; then
  fail "SECONDS_EACH must be a whole number of seconds, at least 3"
fi
for program in htop btop tmux; do
  command -v "$program" >/dev/null || fail "$program is needed (scripts/setup-deps bench)"
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "health_sampler: $*" >&2; }
health_window() { xdotool search --onlyvisible --name '^System Health$' 2>/dev/null | head -n 1; }
no_health_window() { ! health_window >/dev/null; }

# ---------------------------------------------------------------- 500 extra processes
for ((i = 0; i < extra; i++)); do
  sleep 100000 &
  _e2e_started_pids+=($!)
done
progress "$extra extra processes; $(find /proc -maxdepth 1 -name '[0-9]*' | wc -l) processes in all"

# ---------------------------------------------------------------- the peers, in tmux
mkdir -p "$XDG_CONFIG_HOME/btop"
printf 'update_ms = 2000\nproc_sorting = "cpu lazy"\n' >"$XDG_CONFIG_HOME/btop/btop.conf"
peer_tmux() { # SOCKET COMMAND: a detached 200x50 tmux session running COMMAND; prints "SERVER PANE"
  tmux -L "$1" -f /dev/null new-session -d -x 200 -y 50 "exec $2" || return 1
  echo "$(tmux -L "$1" display-message -p '#{pid}') $(tmux -L "$1" list-panes -F '#{pane_pid}')"
}
stop_peers() { tmux -L tocka-htop kill-server 2>/dev/null; tmux -L tocka-btop kill-server 2>/dev/null; }
trap stop_peers EXIT
read -r htop_tmux htop_pid < <(peer_tmux tocka-htop "htop -d 20") || fail "htop did not start in tmux"
read -r btop_tmux btop_pid < <(peer_tmux tocka-btop "env LANG=C.UTF-8 LC_ALL=C.UTF-8 btop --utf-force") ||
  fail "btop did not start in tmux"
is_comm() { [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ]; }
wait_for 10 is_comm "$htop_pid" htop || fail "tmux's pane runs $(cat "/proc/$htop_pid/comm" 2>/dev/null), not htop"
wait_for 10 is_comm "$btop_pid" btop || fail "tmux's pane runs $(cat "/proc/$btop_pid/comm" 2>/dev/null), not btop"

# One phase: tocka, htop, btop and both tmux servers over SECONDS_EACH.
# tocka's threads over each phase go to $E2E_ROOT/threads-N.
phase_count=0
phase() {
  local before
  phase_count=$((phase_count + 1))
  before=$(thread_ticks "$TOCKA_PID")
  measure_procs "$seconds" "$TOCKA_PID" "$htop_pid" "$btop_pid" "$htop_tmux" "$btop_tmux" || fail "a measured process ended"
  thread_cpu "$before" "$TOCKA_PID" "$seconds" >"$E2E_ROOT/threads-$phase_count"
}
open_health_window() {
  # shellcheck disable=SC2046 # one word per Down press
  tray_menu_keys Up Up Up Right $(more_tools_downs "System Health…") Return
  wait_for 20 health_window >/dev/null || fail "\"System Health…\" opened no window"
  sleep 5 # the window's first samples and the first port scan
}

prefs_set '{"enabled": false}'

# ---------------------------------------------------------------- 1. port scans paused
TOCKA_HEALTH_NO_PORT_SCANS=1 start_tocka
open_health_window
progress "load average $load_before; 1. window open, port scans paused, ${seconds} s"
phase >"$E2E_ROOT/phase-1"; paused=$(cat "$E2E_ROOT/phase-1")
stop_tocka

# ---------------------------------------------------------------- 2. port scans and painting
start_tocka
open_health_window
progress "2. window open with port scans, ${seconds} s"
phase >"$E2E_ROOT/phase-2"; scanning=$(cat "$E2E_ROOT/phase-2")

# ---------------------------------------------------------------- 3. the tray menu only
xdotool windowactivate --sync "$(health_window)" >/dev/null 2>&1
press_keys Escape
wait_for 10 no_health_window || fail "Escape did not close the System Health window"
tray_menu_keys Up Up Up Right
sleep 3
progress "3. tray menu (More Tools) open, ${seconds} s"
phase >"$E2E_ROOT/phase-3"; menu=$(cat "$E2E_ROOT/phase-3")
tray_menu >/dev/null || fail "the tray menu closed during the phase"
press_keys Escape Escape
stop_tocka

# ---------------------------------------------------------------- table
echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$extra extra processes; CPU as % of one core over ${seconds} s each"
printf '%-44s %8s %8s %8s %10s %10s %14s\n' phase tocka htop btop "htop tmux" "btop tmux" "tocka / htop"
row() { # NAME MEASURED TARGET
  local t h b th tb
  read -r t h b th tb _ <<<"$2"
  awk -v n="$1" -v t="$t" -v h="$h" -v b="$b" -v th="$th" -v tb="$tb" -v target="$3" 'BEGIN {
    r = (h > 0 ? t / h : 0)
    printf "%-44s %8.2f %8.2f %8.2f %10.2f %10.2f %8.3f (<= %s: %s)\n", n, t, h, b, th, tb, r, target, (r <= target ? "met" : "MISSED") }'
}
row "1. window open, port scans paused" "$paused" 0.25
row "2. window open, port scans and painting" "$scanning" 1.0
row "3. tray menu open only" "$menu" 0.05
for i in 1 2 3; do echo "tocka's threads in $i: $(cat "$E2E_ROOT/threads-$i")"; done
