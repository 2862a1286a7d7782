#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What the teleprompter costs while it scrolls (there is no teleprompter in Debian to set beside
# it): a script of 100 pages (4,000 lines, about 40,000 words) in the panel opened from the tray,
# played with its hot key at 40 px/s. Over SECONDS_EACH (20), ROUNDS (3) times, playing and paused
# in turn: the frames the panel is drawn in (X Damage on its window, bench/e2e/window_paint.c
# `frames`), tocka's CPU (utime + stime of the whole process) and resident memory.
#
#   bench/e2e/teleprompter.sh [BUILD_DIR]           (default: build)
#   PERF_DATA=/tmp/tp.perf bench/e2e/teleprompter.sh build   (also a perf profile of the first playing phase;
#                                                            PERF_ARGS="--call-graph dwarf" for whole stacks)
#
# Targets: at least 59 frames a second while playing, at most 3 % of one core.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
seconds=${SECONDS_EACH:-20}
rounds=${ROUNDS:-3}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out=$E2E_ROOT/teleprompter_bench
mkdir -p "$out"
tool="$E2E_ROOT/window_paint"
cc -O2 -o "$tool" "$here/window_paint.c" -lxcb -lxcb-damage -lxcb-xtest 2>"$E2E_LOG_DIR/window_paint-build.log" ||
  fail "could not build window_paint: $(cat "$E2E_LOG_DIR/window_paint-build.log")"
progress() { echo "teleprompter: $*" >&2; }

# The script is too long for defaults_set's command line: written into the defaults here.
tocka_running && fail "tocka runs before the settings are written"
"$E2E_PYTHON" - <<'PY' || fail "could not write the teleprompter's settings"
import json, os
words = "the quick brown fox jumps over the lazy dog and then it reads a line aloud".split()
lines = [" ".join(words[(i + k) % len(words)] for k in range(i % 7 + 6)) + " %d" % i for i in range(4000)]
folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "tocka")
os.makedirs(folder, mode=0o700, exist_ok=True)
path = os.path.join(folder, "defaults.json")
try:
    with open(path, encoding="utf-8") as f:
        stored = json.load(f)
except FileNotFoundError:
    stored = {}
stored["tool.teleprompter"] = {"json": {"script": "\n".join(lines), "fontSize": 32, "opacity": 1.0, "speed": 40.0,
                                        "mirror": False, "autoStart": False, "showHotKey": None,
                                        "playHotKey": {"keyCode": 35, "modifiers": 6144, "display": "Ctrl+Alt+P"}}}
with open(path + ".new", "w", encoding="utf-8") as f:
    json.dump(stored, f)
os.replace(path + ".new", path)
PY
a11y_enable
start_tocka

panel=""
find_panel() { panel=$(xdotool search --onlyvisible --name '^Teleprompter$' 2>/dev/null | head -1) && [ -n "$panel" ]; }
tray_menu_keys Up Up Up Right $(more_tools_downs "Show Teleprompter") Return
wait_for 30 find_panel || fail "the tray's Show Teleprompter opened no panel"
# Settled: no frames for a second (a panel that keeps drawing while paused is measured as it is).
settled() { [ "$("$tool" frames "$panel" 1 2>/dev/null | awk '{print $1}')" = 0 ]; }
wait_for 30 settled || progress "the panel still draws while paused: $("$tool" frames "$panel" 2 2>/dev/null) (frames in 2 s, a second)"

# "CPU% RSS0 RSS1 PEAK FRAMES FPS" over SECONDS_EACH.
phase() {
  "$tool" frames "$panel" "$seconds" >"$out/frames" 2>>"$E2E_LOG_DIR/window_paint.log" &
  local counter=$! row
  row=$(measure_procs "$seconds" "$TOCKA_PID") || fail "tocka ended during the measurement"
  wait "$counter"
  echo "$row $(cat "$out/frames")"
}
playing() { [ "$("$tool" frames "$panel" 1 2>/dev/null | awk '{print $1}')" -gt 20 ]; }

results=()
for ((r = 1; r <= rounds; r++)); do
  xdotool key ctrl+alt+p
  wait_for 10 playing || fail "Ctrl+Alt+P did not start the scrolling"
  progress "round $r playing"
  # PERF_DATA=FILE: a perf profile of tocka over the first playing phase (for looking into its cost).
  if [ "$r" = 1 ] && [ -n "${PERF_DATA:-}" ]; then
    perf record ${PERF_ARGS:--g} -p "$TOCKA_PID" -o "$PERF_DATA" -- sleep "$seconds" >/dev/null 2>&1 &
  fi
  results+=("playing $r $(phase)")
  xdotool key ctrl+alt+p
  wait_for 10 settled || progress "no quiet second after Ctrl+Alt+P again"
  progress "round $r paused"
  results+=("paused $r $(phase)")
done
stop_tocka

echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "script: 4,000 lines at 32 pt, 40 px/s; each phase ${seconds} s; CPU as % of one core (one tick: $(awk -v t="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.3f", 100 / t / s }') %)"
printf '%-10s %5s %8s %9s %9s %8s %9s\n' phase round "cpu %" "RSS MiB" "peak MiB" frames "frames/s"
for row in "${results[@]}"; do
  read -r name round cpu _ rss1 peak frames fps <<<"$row"
  printf '%-10s %5s %8.3f %9.1f %9.1f %8s %9s\n' "$name" "$round" "$cpu" "$rss1" "$peak" "$frames" "$fps"
done
