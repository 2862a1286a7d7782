# shellcheck shell=bash
# Sourced first by the whole-process benchmarks:
#   source "$(dirname "$0")/in_session.sh" TIMEOUT_SECONDS "$@"
# Outside a private X session it runs the calling script again inside one (tests/e2e/session,
# given TIMEOUT_SECONDS unless E2E_TIMEOUT says otherwise) for the build folder named by the
# script's first argument (default: build). Inside, it loads the end-to-end helpers and sets
# `here` (this folder) and `repo`.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
_bench_timeout=$1
shift
if [ -z "${E2E_LOG_DIR:-}" ]; then
  build=$(cd "${1:-$repo/build}" && pwd) || exit 2
  export TOCKA_BIN="$build/bin/tocka" TOCKA_SHARE_DIR="$build/share/tocka" TOCKA_BUILD_DIR="$build"
  [ -x "$TOCKA_BIN" ] || { echo "$(basename "$0" .sh): no tocka at $TOCKA_BIN" >&2; exit 2; }
  E2E_TIMEOUT=${E2E_TIMEOUT:-$_bench_timeout} exec "$repo/tests/e2e/session" "$0" "$@"
fi
# shellcheck source=tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"

# awk functions for the tables of rounds: median LIST and range LIST ("[min-max]") of a list of
# numbers separated by spaces. Put before a program: awk "$awk_stats"'{ ... }'.
# shellcheck disable=SC2034 # used by the scripts that source this one
awk_stats='
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function range(list,   n, v, i, lo, hi) {
    n = split(list, v, " "); lo = hi = v[1]
    for (i = 2; i <= n; i++) { if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i] }
    return sprintf("[%g-%g]", lo, hi)
  }
'

# CPU time (utime + stime, in clock ticks; see getconf CLK_TCK) that the processes PID... have
# spent so far, summed; fails when one of them is gone.
cpu_ticks() {
  local pid sum=0 ticks
  for pid in "$@"; do
    ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null) && [ -n "$ticks" ] || return 1
    sum=$((sum + ticks))
  done
  echo "$sum"
}

# Sleeps until SECONDS after START (an $EPOCHREALTIME taken earlier); at once when that is past.
sleep_after() {
  sleep "$(awk -v t0="$1" -v s="$2" -v now="$EPOCHREALTIME" 'BEGIN { d = t0 + s - now; print (d > 0 ? d : 0) }')"
}

# Context switches (voluntary + involuntary) of all threads of the process PID so far: each is
# one time the kernel took a thread of it off the processor, so their rate counts its wakeups.
# Threads that ended meanwhile take theirs with them.
ctx_switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(nonvoluntary_|voluntary_)ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# CPU ticks (utime + stime) of the threads of PID so far, summed per thread name: "NAME TICKS" a
# line, sorted. thread_cpu BEFORE PID SECONDS prints, from such a listing taken SECONDS ago,
# "NAME PERCENT%, ..." for each name that used CPU since (% of one core).
thread_ticks() {
  for f in /proc/"$1"/task/*/stat; do
    awk '{ n = $0; sub(/^[^(]*\(/, "", n); sub(/\)[^)]*$/, "", n); gsub(/ /, "_", n); sub(/^.*\) /, ""); print n, $12 + $13 }' "$f"
  done 2>/dev/null | awk '{ t[$1] += $2 } END { for (n in t) print n, t[n] }' | sort
}
thread_cpu() {
  join <(echo "$1") <(thread_ticks "$2") | sort -k3,3nr -k2,2n |
    awk -v t="$(getconf CLK_TCK)" -v s="$3" '{ d = $3 - $2; if (d > 0) out = out sprintf("%s%s %.2f%%", (out ? ", " : ""), $1, d / t / s * 100) } END { print out }'
}

# What the scheduler counts for the threads of PID so far, summed per thread name: "NAME RUN_NS
# WAITS" a line, sorted; RUN_NS the nanoseconds they ran (/proc/.../schedstat: exact, where the
# clock ticks of utime + stime count in 10 ms steps), WAITS their voluntary context switches (each
# a wait a thread was woken from). thread_sched_rates BEFORE PID SECONDS prints, from such a
# listing taken SECONDS ago, "NAME CPU% WAKES/s, ..." for each name that ran since, most first.
# sched_run_ns PID: the nanoseconds all threads of PID ran so far (threads that ended are lost).
thread_sched() {
  local dir
  for dir in /proc/"$1"/task/*; do
    echo "$(tr ' ' _ <"$dir/comm") $(cut -d' ' -f1 "$dir/schedstat") $(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$dir/status")"
  done 2>/dev/null | awk 'NF == 3 { n[$1] += $2; w[$1] += $3 } END { for (k in n) print k, n[k], w[k] }' | sort
}
thread_sched_rates() {
  join <(echo "$1") <(thread_sched "$2") |
    awk -v s="$3" '{ d = ($4 - $2) / 1e9 / s * 100; if (d >= 0.001) printf "%s %.3f %.1f\n", $1, d, ($5 - $3) / s }' |
    sort -k2,2nr | awk '{ out = out sprintf("%s%s %s%% %s/s", (out ? ", " : ""), $1, $2, $3) } END { print out }'
}
sched_run_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d\n", n }'
}

# Resident memory (VmRSS) of PID, tocka's by default, in KiB.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/${1:-$TOCKA_PID}/status"; }

# Watches the processes PID... for SECONDS and prints, for each, the CPU it used as a percentage
# of one core (over the wall time that really passed), then the VmRSS of the first at the start,
# at the end and its peak (sampled every second), in MiB: "CPU1 [CPU2...] RSS0 RSS1 PEAK".
measure_procs() {
  local seconds=$1 pid i rss rss0 peak t0 t1
  shift
  local -a before=() after=()
  for pid in "$@"; do before+=("$(cpu_ticks "$pid")") || return 1; done
  t0=$EPOCHREALTIME
  rss0=$(rss_kb "$1") peak=$rss0 rss=$rss0
  for ((i = 1; i <= seconds; i++)); do
    sleep "$(awk -v t0="$t0" -v i="$i" -v now="$EPOCHREALTIME" 'BEGIN { d = t0 + i - now; print (d > 0 ? d : 0) }')"
    rss=$(rss_kb "$1") || return 1
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  for pid in "$@"; do after+=("$(cpu_ticks "$pid")") || return 1; done
  t1=$EPOCHREALTIME
  awk -v b="${before[*]}" -v a="${after[*]}" -v t="$(getconf CLK_TCK)" -v s="$(awk -v x="$t0" -v y="$t1" 'BEGIN { print y - x }')" \
    -v r0="$rss0" -v r1="$rss" -v p="$peak" 'BEGIN {
      n = split(b, before, " "); split(a, after, " ")
      for (i = 1; i <= n; i++) printf "%.3f ", (after[i] - before[i]) / t / s * 100
      printf "%.1f %.1f %.1f\n", r0 / 1024, r1 / 1024, p / 1024 }'
}

# The session's PulseAudio server: the one started with the session's own configuration.
pulse_server_pid() {
  local dir cmd
  for dir in /proc/[0-9]*; do
    { cmd=$(tr '\0' ' ' <"$dir/cmdline"); } 2>/dev/null || continue
    case "$cmd" in pulseaudio*"$E2E_ROOT/pulse.pa"*) echo "${dir#/proc/}"; return 0 ;; esac
  done
  return 1
}

# The pid of this session's process named NAME (its comm, e.g. Xvfb or xcompmgr): the one whose
# environment carries this session's E2E_ROOT (other sessions may run on the machine).
session_process() {
  local dir
  for dir in /proc/[0-9]*; do
    [ "$(cat "$dir/comm" 2>/dev/null)" = "$1" ] || continue
    tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qxF "E2E_ROOT=$E2E_ROOT" || continue
    echo "${dir#/proc/}"
    return 0
  done
  return 1
}

# The pid of the process playing the stream whose application name is NAME.
stream_owner() {
  pactl list sink-inputs | awk -F'"' -v name="$1" '
    /^Sink Input #/ { found = 0 }
    $0 ~ "application.name = \"" name "\"" { found = 1 }
    found && /application.process.id =/ { print $2; exit }'
}

# Whether the process PID has a playback stream on the server (corked or not). grep -c reads all
# of pactl's output (with -q pactl could die of SIGPIPE and the pipe count as failed).
has_stream() { [ "$(pactl list sink-inputs | grep -c "application.process.id = \"$1\"")" -gt 0 ]; }
no_stream() { ! has_stream "$1"; }

# Ends the session's keeper stream (a silent 10 ms `pacat` that makes a new recording of the
# monitor start promptly): on its own it costs the server a few % of a core, which would be
# counted against every program measured.
stop_keeper_stream() {
  local keeper
  keeper=$(stream_owner tocka-e2e-keeper)
  if [ -n "$keeper" ] && [ "$(cat "/proc/$keeper/comm" 2>/dev/null)" = pacat ]; then
    kill "$keeper"
    wait_for 10 no_stream "$keeper" || fail "the session's keeper stream did not go away"
  fi
}

# Keyboard sounds on for the next start of tocka, with the default profile; the takes are
# rendered at the first switch-on, keyboard_takes_ready says when all 16 are there.
keyboard_sounds_on() {
  defaults_set tool.keyboard-sounds \
    '{"json":{"enabled":true,"profile":"soft-tactile","volume":0.8,"distinctKeys":true,"variation":0.3}}'
}
keyboard_takes_ready() {
  [ "$(find "$XDG_CACHE_HOME/com.tocka.app/KeyboardSounds-v1/soft-tactile" -name '*.wav' 2>/dev/null | wc -l)" = 16 ]
}
