#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Typing into today's note in "Notes & Tasks" beside xpad (a sticky-note program that also saves
# as you type), in one private session:
#
#   bench/e2e/notes_typing.sh [BUILD_DIR]           (default: build)
#   SECONDS_EACH=60 bench/e2e/notes_typing.sh build
#
# XTest presses of "a", 8 a second for SECONDS_EACH, into tocka's note editor, then (tocka
# stopped) into an xpad note. Measured: CPU (utime + stime, % of one core over the typing) and
# the bytes the process wrote to storage (write_bytes of /proc/<pid>/io, from the first key to
# 3 s after the last, so the last save counts). A first run with accessibility on finds the
# note editor; the measured run has it off.
# Target: tocka at most 1.0x xpad on both.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
seconds=${SECONDS_EACH:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 3 ]; then
  fail "SECONDS_EACH must be a whole number of seconds, at least 3"
fi
command -v xpad >/dev/null || fail "xpad is needed (scripts/setup-deps bench)"
key=38 # "a"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
progress() { echo "notes_typing: $*" >&2; }
win_title="Notes & Tasks"
notes_window() { xdotool search --onlyvisible --name "^$win_title\$" 2>/dev/null | head -n 1; }
window_origin() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'; }
write_bytes() { awk '/^write_bytes:/ {print $2}' "/proc/$1/io"; }
open_notes() {
  # shellcheck disable=SC2046 # one word per Down press
  tray_menu_keys Up Up Up Right $(more_tools_downs "Notes & Tasks…") Return
  wait_for 20 notes_window >/dev/null || fail "\"Notes & Tasks…\" opened no window"
}
# Types for SECONDS_EACH into whatever has the focus; prints "CPU% BYTES" for PID.
typing() {
  local b0 b1 measured
  b0=$(write_bytes "$1")
  xsend keys "$key" $((seconds * 8)) --interval 0.125 --hold 0.02 &
  local sender=$!
  measured=$(measure_procs "$seconds" "$1") || fail "the program ended while typing"
  wait "$sender" || fail "the key sender failed"
  sleep 3
  b1=$(write_bytes "$1")
  echo "${measured%% *} $((b1 - b0))"
}
prefs_set '{"enabled": false}'

# ---------------------------------------------------------------- where the note editor is
a11y_enable
start_tocka
open_notes
read -r ex ey ew eh < <(ui_find "Today's note" --within "$win_title" --in-view)
[ -n "${eh:-}" ] || fail "no note editor \"Today's note\" over AT-SPI"
read -r ox oy < <(window_origin "$(notes_window)")
dx=$((ex + ew / 2 - ox)) dy=$((ey + eh / 2 - oy))
stop_tocka
a11y_disable

# ---------------------------------------------------------------- tocka
start_tocka
open_notes
read -r ox oy < <(window_origin "$(notes_window)")
click_at $((ox + dx)) $((oy + dy))
sleep 1
threads0=$(thread_ticks "$TOCKA_PID")
progress "load average $load_before; tocka, 8 keys a second for ${seconds} s"
tocka_row=$(typing "$TOCKA_PID")
threads=$(thread_cpu "$threads0" "$TOCKA_PID" "$seconds")
day_file="$XDG_DATA_HOME/Tocka/notes/$(date +%Y-%m-%d).json"
typed=$("$E2E_PYTHON" -c 'import json, sys; print(json.load(open(sys.argv[1]))["text"].count("a"))' "$day_file" 2>/dev/null)
[ "${typed:-0}" -ge $((seconds * 8 * 9 / 10)) ] || fail "today's note holds ${typed:-no} a's of $((seconds * 8)) typed"
stop_tocka

# ---------------------------------------------------------------- xpad
# -n: a new pad now (the first start shows its Help window too, left open behind the pad).
xpad -n >"$E2E_LOG_DIR/xpad.log" 2>&1 &
xpad_pid=$!
_e2e_started_pids+=("$xpad_pid")
xpad_pad() { # the pad: xpad's largest window that is neither its Help nor its tray icon
  local w
  for w in $(xdotool search --onlyvisible --pid "$xpad_pid" 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in Help | Xpad) continue ;; esac
    echo "$(xwininfo -id "$w" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w * h}') $w"
  done | sort -n | tail -n 1 | cut -d' ' -f2 | grep .
}
wait_for 20 xpad_pad >/dev/null || fail "xpad showed no pad"
sleep 2
pad=$(xpad_pad)
xdotool windowactivate --sync "$pad" >/dev/null 2>&1
read -r cx cy < <(window_center "$pad")
click_at "$cx" "$cy"
sleep 1
progress "xpad, 8 keys a second for ${seconds} s"
xpad_row=$(typing "$xpad_pid")
saved=$(grep -o a "$HOME"/.config/xpad/content-* 2>/dev/null | wc -l)
kill "$xpad_pid" 2>/dev/null

# ---------------------------------------------------------------- table
echo
echo "load average before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "8 keys a second for ${seconds} s; tocka's note held $typed a's, xpad's saved content $saved"
printf '%-34s %8s %16s\n' program "cpu %" "bytes written"
read -r t_cpu t_bytes <<<"$tocka_row"
read -r x_cpu x_bytes <<<"$xpad_row"
printf '%-34s %8.2f %16d\n' "tocka, today's note" "$t_cpu" "$t_bytes" "xpad" "$x_cpu" "$x_bytes"
echo "tocka's threads while typing: $threads"
awk -v tc="$t_cpu" -v xc="$x_cpu" -v tb="$t_bytes" -v xb="$x_bytes" 'BEGIN {
  printf "tocka / xpad: CPU %.2f x (%s), bytes %.2f x (%s); target <= 1.0\n",
    (xc > 0 ? tc / xc : 0), (tc <= xc ? "met" : "MISSED"), (xb > 0 ? tb / xb : 0), (tb <= xb ? "met" : "MISSED") }'
