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
