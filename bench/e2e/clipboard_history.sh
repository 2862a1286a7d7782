#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Clipboard history beside CopyQ (Debian `copyq`), both holding the same 1,000 texts, in a
# private X session:
#   - memory the items add: VmRSS after start-up and one showing of the history window, with an
#     empty history and with the 1,000 texts (tocka reads them from "clipboard.json", CopyQ from
#     its own tab, filled with `copyq add` in an earlier run), the second against the first;
#   - hot key to painted window: from starting `xdotool key` for the hot key (tocka Ctrl+Alt+K,
#     CopyQ Ctrl+Alt+J through a global-shortcut command calling show()) until the history
#     window is mapped and drawn (bench/e2e/window_paint.c, X Damage); the window is closed
#     between runs (tocka's panel goes, CopyQ's hides), RUNS runs each, interleaved, with both
#     holding the 1,000 texts.
#
#   bench/e2e/clipboard_history.sh [BUILD_DIR]       (default: build)
#   RUNS=20 SETTLE=5 bench/e2e/clipboard_history.sh build
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
runs=${RUNS:-20}
settle=${SETTLE:-5}
out="$E2E_ROOT/clipboard-bench"
mkdir -p "$out"
# shellcheck source=bench/e2e/copyq.sh
source "$(dirname "$0")/copyq.sh"
window_paint_build

title="Clipboard History"
# The 1,000 texts, one a line, and tocka's history of them (newest first, a second apart).
"$E2E_PYTHON" - "$out/texts" "$out/clipboard.json" <<'PY'
import json, sys, uuid, datetime
words = "alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike".split()
texts = []
for i in range(1000):
    n = 4 + i % 13
    texts.append("Item %04d: %s" % (i, " ".join(words[(i * 7 + k) % len(words)] for k in range(n))))
with open(sys.argv[1], "w") as f:
    f.write("\n".join(texts) + "\n")
start = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
items = []
for i, text in reversed(list(enumerate(texts))):
    date = (start + datetime.timedelta(seconds=i)).strftime("%Y-%m-%dT%H:%M:%SZ")
    items.append({"id": str(uuid.uuid4()).upper(), "kind": "text", "text": text, "date": date, "pinned": False})
with open(sys.argv[2], "w") as f:
    json.dump({"items": items}, f)
PY

defaults_set tool.clipboard-history '{"json":{"enabled":true,
  "showHotKey":{"keyCode":40,"modifiers":6144,"display":"Ctrl+Alt+K"}}}'
mkdir -p "$HOME/.config/copyq"
cat >"$HOME/.config/copyq/copyq-commands.ini" <<'INI'
[Commands]
1\Name=Show main window
1\Command=copyq: show()
1\IsGlobalShortcut=true
1\GlobalShortcut=ctrl+alt+j
size=1
INI

panel() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1; }
panel_closed() { [ -z "$(panel)" ]; }
copyq_hidden() { ! copyq_window >/dev/null; }
# Shows each history window once by its hot key and closes it, then waits SETTLE seconds.
show_tocka_once() {
  press_keys ctrl+alt+k
  wait_for 20 panel >/dev/null || fail "Ctrl+Alt+K did not open \"$title\""
  "$tool" close "$(panel)"
  wait_for 10 panel_closed || fail "the panel did not close"
  sleep "$settle"
}
show_copyq_once() {
  press_keys ctrl+alt+j
  wait_for 20 copyq_window >/dev/null || fail "Ctrl+Alt+J did not show CopyQ's window"
  "$tool" close "$(copyq_window)"
  wait_for 10 copyq_hidden || fail "CopyQ's window did not hide"
  sleep "$settle"
}

# ---------------------------------------------------------------- memory
history="$XDG_DATA_HOME/Tocka/clipboard.json"
rm -f "$history"
start_tocka
sleep "$settle"
show_tocka_once
tocka_empty=$(rss_kb)
stop_tocka
mkdir -p "$(dirname "$history")"
cp "$out/clipboard.json" "$history"
start_tocka
sleep "$settle"
show_tocka_once
tocka_full=$(rss_kb)
stop_tocka

copyq_start
copyq config maxitems 1000 >/dev/null
copyq config check_clipboard false >/dev/null
sleep "$settle"
show_copyq_once
copyq_empty=$(rss_kb "$copyq_pid")
# Added oldest first, so the newest is on top as in tocka's history.
mapfile -t texts <"$out/texts"
copyq add "${texts[@]}" >/dev/null || fail "copyq add failed"
[ "$(copyq count)" = 1000 ] || fail "CopyQ holds $(copyq count) items, not 1000"
copyq_stop
copyq_start
[ "$(copyq count)" = 1000 ] || fail "CopyQ holds $(copyq count) items after a restart, not 1000"
sleep "$settle"
show_copyq_once
copyq_full=$(rss_kb "$copyq_pid")

# ---------------------------------------------------------------- hot key to painted window
start_tocka
sleep "$settle"
press_keys ctrl+alt+j
wait_for 20 copyq_window >/dev/null || fail "CopyQ's window did not show"
copyq_title=$(xdotool getwindowname "$(copyq_window)")
"$tool" close "$(copyq_window)"
wait_for 10 copyq_hidden || fail "CopyQ's window did not hide"
: >"$out/show-tocka"
: >"$out/show-copyq"
for ((i = 1; i <= runs; i++)); do
  "$tool" launch "$title" 20 -- xdotool key ctrl+alt+k >>"$out/show-tocka" 2>>"$E2E_LOG_DIR/window_paint.log" ||
    fail "run $i: tocka's panel was not drawn"
  "$tool" close "$(panel)"
  wait_for 10 panel_closed || fail "run $i: the panel did not close"
  "$tool" launch "$copyq_title" 20 -- xdotool key ctrl+alt+j >>"$out/show-copyq" 2>>"$E2E_LOG_DIR/window_paint.log" ||
    fail "run $i: CopyQ's window was not drawn"
  "$tool" close "$(copyq_window)"
  wait_for 10 copyq_hidden || fail "run $i: CopyQ's window did not hide"
  sleep 0.3 # the closed windows' last work is not the next run's cost
done
stop_tocka
copyq_stop

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out" "$runs" "$tocka_empty" "$tocka_full" "$copyq_empty" "$copyq_full" <<'PY'
import os, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
te, tf, ce, cf = (int(v) / 1024 for v in sys.argv[3:7])
def column(name, index):
    with open(os.path.join(out, name)) as f:
        return [float(line.split()[index]) for line in f if line.strip()]
def cell(values):
    return "%.1f (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))
print("%-34s %-22s %-22s" % ("", "tocka", "CopyQ"))
print("%-34s %-22s %-22s" % ("VmRSS, empty history, MiB", "%.1f" % te, "%.1f" % ce))
print("%-34s %-22s %-22s" % ("VmRSS, 1,000 texts, MiB", "%.1f" % tf, "%.1f" % cf))
print("%-34s %-22s %-22s" % ("memory the items add, MiB", "%.1f" % (tf - te), "%.1f" % (cf - ce)))
for name, index in (("hot key to window mapped, ms", 0), ("hot key to window drawn, ms", 1)):
    print("%-34s %-22s %-22s" % (name, cell(column("show-tocka", index)), cell(column("show-copyq", index))))
print("(ms: median (min-max) of %d runs each, interleaved, from starting xdotool)" % runs)
PY
