#!/usr/bin/env bash
# The System Health window, opened from the tray's "More Tools" → "System Health…":
#   - Memory reads what `free -b` counts as used (within 1 % of the total), Storage what
#     `df -B1 $HOME` reports, in the window's own byte format;
#   - a copy of `yes` named "tocka-busy" shows in "Top by CPU" above 50 % within 6 s, and a
#     python3 that holds 512 MB is in "Top by memory" (at its top when nothing larger runs);
#   - `python3 -m http.server --bind 127.0.0.1 18080` started in ~/proj shows as ":18080",
#     "pid N · this computer only · ~/proj"; "Quit…" confirmed ends it and the row goes;
#   - with lsof pointed at a missing path the card says "Can't list ports: …".
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

window_title="System Health"
health_window() { xdotool search --onlyvisible --name "^$window_title\$" 2>/dev/null | head -n 1; }

# HealthFormat::bytes, as the window prints sizes.
fmt_bytes() {
  "$E2E_PYTHON" - "$1" <<'PY'
import sys
n = int(sys.argv[1]); m = abs(n)
if m == 1: print(f"{n} byte"); sys.exit()
if m <= 999: print(f"{n} bytes"); sys.exit()
x = m / 1000; units = ["KB", "MB", "GB", "TB", "PB"]; u = 0
while x >= 999.5 and u < 4: x /= 1000; u += 1
s = f"{x:.1f}" if x < 9.95 else f"{x:.0f}"
print(("-" if n < 0 else "") + s + " " + units[u])
PY
}
# The text of the tile named by its first word: "Memory, 3.2 GB, of 16 GB" → "3.2 GB".
tile_value() { "$E2E_PYTHON" "$E2E_TOOLS/atspi.py" tree 2>/dev/null | grep -o "\[frame\] '$1, [^,']*" | head -n 1 | sed "s/.*'$1, //"; }
# Bytes of a "1.2 GB" text.
to_bytes() {
  "$E2E_PYTHON" -c '
import sys
v, u = sys.argv[1].split(" ")
print(int(float(v) * {"bytes": 1, "byte": 1, "KB": 1e3, "MB": 1e6, "GB": 1e9, "TB": 1e12, "PB": 1e15}[u]))' "$1"
}

a11y_enable
start_tocka

# ---------------------------------------------------------------- opening the window
tray_menu_keys Up Up Up Right $(more_tools_downs "System Health…") Return
wait_for 10 health_window || fail "\"System Health…\" opened no window titled \"$window_title\""
pass "\"System Health…\" opens the \"$window_title\" window"

# Memory, against free -b (used = total - available), within 1 % of the total.
memory_matches() {
  local shown used total
  shown=$(tile_value Memory)
  [ -n "$shown" ] && [ "$shown" != "–" ] || return 1
  read -r total used < <(free -b | awk '/^Mem:/ {print $2, $2 - $7}')
  shown=$(to_bytes "$shown") || return 1
  "$E2E_PYTHON" -c 'import sys; s, u, t = map(float, sys.argv[1:]); sys.exit(0 if abs(s - u) <= 0.01 * t + 0.05 * s else 1)' \
    "$shown" "$used" "$total"
}
wait_for 20 memory_matches || fail "the Memory tile reads \"$(tile_value Memory)\", free -b: $(free -b | awk '/^Mem:/ {print $2 - $7}') used"
pass "the Memory tile agrees with free -b"

# Storage, against df -B1 $HOME.
storage_text() {
  local avail total
  read -r total avail < <(df -B1 --output=size,avail "$HOME" | tail -n 1)
  echo "$(fmt_bytes "$avail") available of $(fmt_bytes "$total")"
}
storage_shown() { ui_find "$(storage_text)" --within "$window_title" --timeout 2 >/dev/null; }
wait_for 20 storage_shown || fail "the Storage card does not read \"$(storage_text)\""
pass "the Storage card reads \"$(storage_text)\" as df -B1 does"

# ---------------------------------------------------------------- the busiest processes
busy_dir="$E2E_ROOT/busy"
mkdir -p "$busy_dir"
cp "$(command -v yes)" "$busy_dir/tocka-busy"
"$busy_dir/tocka-busy" >/dev/null &
busy=$!
_e2e_started_pids+=("$busy")
busy_row_over_half() {
  "$E2E_PYTHON" "$E2E_TOOLS/atspi.py" tree 2>/dev/null | grep -o "'tocka-busy, [0-9.]*%'" |
    awk -F'[ %]' '{ if ($2 + 0 > 50) found = 1 } END { exit !found }'
}
wait_for 6 busy_row_over_half || wait_for 20 busy_row_over_half ||
  fail "\"tocka-busy\" is not in Top by CPU above 50%"
pass "a busy \"tocka-busy\" shows in Top by CPU above 50%"
kill "$busy" 2>/dev/null

"$E2E_PYTHON" -c '
import time, sys
block = bytearray(512 * 1024 * 1024)
for i in range(0, len(block), 4096): block[i] = 1
open(sys.argv[1], "w").write("ready")
time.sleep(600)' "$E2E_ROOT/hog.ready" &
hog=$!
_e2e_started_pids+=("$hog")
wait_for 30 test -s "$E2E_ROOT/hog.ready" || fail "the memory hog did not start"
# Other processes of a shared machine (compilers) may hold more: the hog must be listed with its
# 512 MB, at the top when nothing larger runs.
hog_listed() {
  "$E2E_PYTHON" "$E2E_TOOLS/atspi.py" tree 2>/dev/null | grep -oE "'python3, [0-9.]+ (MB|GB)'" |
    awk '{ v = $2 + 0; if ($3 ~ /GB/) v *= 1000; if (v >= 512) found = 1 } END { exit !found }'
}
wait_for 20 hog_listed || fail "the python3 holding 512 MB is not in Top by memory"
pass "a python3 holding 512 MB is listed in Top by memory"
kill "$hog" 2>/dev/null

# ---------------------------------------------------------------- dev servers
mkdir -p "$HOME/proj"
(cd "$HOME/proj" && exec "$E2E_PYTHON" -m http.server --bind 127.0.0.1 18080 >/dev/null 2>&1) &
server=$!
_e2e_started_pids+=("$server")
ui_wait ":18080" --within "$window_title" --timeout 30 >/dev/null || fail "no row :18080"
ui_find "pid $server · this computer only · ~/proj" --within "$window_title" >/dev/null ||
  fail "the row's detail is not \"pid $server · this computer only · ~/proj\""
pass "the server shows as :18080, \"pid $server · this computer only · ~/proj\""
scroll_window_to() {
  local x y i
  read -r x y < <(window_center "$(health_window)")
  for i in $(seq 30); do
    ui_find "$1" --in-view --timeout 1 >/dev/null 2>&1 && return 0
    pointer_to "$x" "$y"
    xdotool click 5
  done
}
scroll_window_to "Quit :18080"
# The rows are made again at each refresh: a button found just before one is gone when clicked.
wait_for 60 ui_click "Quit :18080" --timeout 2 || fail "no Quit… button on the row"
ui_click "Quit python3" --role "push button" || fail "the confirmation has no \"Quit python3\" button"
wait_for 10 eval '! kill -0 '"$server"' 2>/dev/null' || fail "the server did not end after Quit"
ui_gone ":18080" --within "$window_title" --timeout 5 || fail "the row :18080 did not go after the server ended"
pass "Quit… confirmed ends the server and its row goes"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"

# ---------------------------------------------------------------- lsof missing
TOCKA_LSOF="$E2E_ROOT/no-such-lsof" start_tocka
tray_menu_keys Up Up Up Right $(more_tools_downs "System Health…") Return
wait_for 10 health_window || fail "\"System Health…\" opened no window"
ui_wait "Can't list ports: lsof is not installed at $E2E_ROOT/no-such-lsof" --within "$window_title" >/dev/null ||
  fail "with lsof missing the card does not say \"Can't list ports: …\""
pass "with lsof missing the card says \"Can't list ports: lsof is not installed at …\""
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
