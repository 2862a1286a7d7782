#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Clipboard history search beside CopyQ (Debian `copyq`), both holding the same 1,000 texts of
# the length limit (200,000 characters each, about 200 MB together), in a private X session:
#   - keystroke to filtered list: the history window is open with "item 04" in its search (100
#     entries match); one digit more narrows it to 10, timed from the XTest key press until the
#     list is drawn again (bench/e2e/window_paint.c keys-tall: the first damage to the window
#     at least MIN_HEIGHT pixels tall, so the echo of the key in the search field does not
#     count), then BackSpace (not timed) widens it again; RUNS digits each, alternating between
#     the two programs run by run;
#   - start-up: from starting tocka until its tray icon is embedded, STARTS times each with no
#     history and with the 1,000 texts in "clipboard.json".
#
#   bench/e2e/clipboard_search.sh [BUILD_DIR]       (default: build)
#   RUNS=20 STARTS=10 QUIET_MS=500 bench/e2e/clipboard_search.sh build
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 3600 "$@"
runs=${RUNS:-20}
starts=${STARTS:-10}
quiet=${QUIET_MS:-500}
tall=$((${MIN_HEIGHT:-150} * ${E2E_SCALE:-1}))
out="$E2E_ROOT/clipboard-search"
mkdir -p "$out/texts"
# shellcheck source=bench/e2e/copyq.sh
source "$(dirname "$0")/copyq.sh"
window_paint_build

title="Clipboard History"
# The 1,000 texts, each "Item NNNN " and words (capitalised now and then, no digits) up to exactly
# 200,000 characters, one file each, and tocka's history of them (newest first, a second apart).
"$E2E_PYTHON" - "$out/texts" "$out/clipboard.json" <<'PY'
import datetime, json, os, random, sys, uuid
folder, history = sys.argv[1], sys.argv[2]
words = ("alpha bravo Charlie delta echo Foxtrot golf hotel India juliett kilo Lima mike November "
         "oscar papa Quebec romeo sierra Tango uniform victor whiskey X-ray yankee Zulu the of and "
         "to in is you that it he was for on are as with his they at be this have from").split()
length = 200_000
rng = random.Random(7)
start = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
items = []
for i in range(1000):
    parts, size = ["Item %04d" % i], 9
    while size < length:
        w = rng.choice(words)
        parts.append(w)
        size += len(w) + 1
    text = (" ".join(parts) + ".")[:length]
    assert len(text) == length
    with open(os.path.join(folder, "%04d.txt" % i), "w") as f:
        f.write(text)
    date = (start + datetime.timedelta(seconds=i)).strftime("%Y-%m-%dT%H:%M:%SZ")
    items.append({"id": str(uuid.uuid4()).upper(), "kind": "text", "text": text, "date": date, "pinned": False})
items.reverse()
with open(history, "w") as f:
    json.dump({"items": items}, f, separators=(",", ":"))
PY
[ -s "$out/clipboard.json" ] || fail "could not write the 1,000 texts"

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
history="$XDG_DATA_HOME/Tocka/clipboard.json"

# ---------------------------------------------------------------- start-up
# From starting tocka until its tray icon is embedded, polled every 10 ms.
startup_ms() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$TOCKA_BIN" >>"$E2E_LOG_DIR/tocka-startup.log" 2>&1 &
  TOCKA_PID=$!
  _e2e_started_pids+=("$TOCKA_PID")
  until tray_icon_window >/dev/null; do
    tocka_running || fail "tocka ended before its tray icon appeared"
    [ "$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { print (b - a > 30) }')" = 0 ] || fail "no tray icon within 30 s"
    sleep 0.01
  done
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
  stop_tocka
}
mkdir -p "$(dirname "$history")"
_e2e_mark_onboarded # no welcome window
# The file is written once and renamed in and out of place: writing 200 MB before each start
# would have that start share the disk with its write-back.
cp "$out/clipboard.json" "$history.aside"
sync
: >"$out/start-empty"
: >"$out/start-full"
for ((i = 1; i <= starts; i++)); do
  mv "$history" "$history.aside" 2>/dev/null
  sync
  startup_ms >>"$out/start-empty"
  mv "$history.aside" "$history"
  sync
  startup_ms >>"$out/start-full"
  sleep 1 # the ended process's memory is given back before the next start
done
mv "$history.aside" "$history" 2>/dev/null

# ---------------------------------------------------------------- keystroke to filtered list
panel() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1; }
copyq_count_is() { [ "$(copyq count 2>/dev/null)" = "$1" ]; }

copyq_start
copyq config maxitems 1000 >/dev/null
copyq config check_clipboard false >/dev/null
# Its window stays when the other one gets the keys.
copyq config close_on_unfocus false >/dev/null
# Added oldest first, so the newest is on top as in tocka's history.
copyq eval -- "for (var i = 0; i < 1000; ++i) {
  var f = new File('$out/texts/' + ('000' + i).slice(-4) + '.txt');
  f.openReadOnly(); add(f.readAll()); f.close();
}" >/dev/null 2>>"$E2E_LOG_DIR/copyq.log" || fail "CopyQ did not take the texts"
wait_for 120 copyq_count_is 1000 || fail "CopyQ holds $(copyq count) items, not 1000"
[ "$(copyq read 0 | wc -c)" = 200000 ] || fail "CopyQ's newest item is $(copyq read 0 | wc -c) bytes, not 200000"
copyq_stop
copyq_start
wait_for 120 copyq_count_is 1000 || fail "CopyQ holds $(copyq count) items after a restart, not 1000"

cp "$out/clipboard.json" "$history"
start_tocka
press_keys ctrl+alt+k
wait_for 20 panel >/dev/null || fail "Ctrl+Alt+K did not open \"$title\""
press_keys ctrl+alt+j
wait_for 20 copyq_window >/dev/null || fail "Ctrl+Alt+J did not show CopyQ's window"

focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Each window in front with "item 04" typed into its search and drawn.
prepare() {
  xdotool windowactivate --sync "$1" 2>/dev/null
  wait_for 10 focused "$1" || fail "window $1 did not take the keyboard focus"
  xdotool type --delay 100 "item 04"
  "$tool" keys "$1" "$quiet" 0xffe1 >/dev/null # Shift: nothing changes; waits for the list to settle
}
: >"$out/keys-tocka"
: >"$out/keys-copyq"
tocka_win=$(panel)
copyq_win=$(copyq_window)
# Side by side, the same size, so each is in front of nothing when it gets the keys.
xdotool windowsize --sync "$copyq_win" "$(xwininfo -id "$tocka_win" | awk '/^ *Width:/ {print $2}')" \
  "$(xwininfo -id "$tocka_win" | awk '/^ *Height:/ {print $2}')" 2>/dev/null
xdotool windowmove --sync "$tocka_win" 20 40 2>/dev/null
xdotool windowmove --sync "$copyq_win" 660 40 2>/dev/null
for ((i = 1; i <= runs; i++)); do
  digit=$(((i * 3) % 10))
  for who in tocka copyq; do
    win=$tocka_win
    [ "$who" = copyq ] && win=$copyq_win
    [ "$i" = 1 ] && prepare "$win"
    xdotool windowactivate --sync "$win" 2>/dev/null
    wait_for 10 focused "$win" || fail "run $i: the $who window did not take the keyboard focus"
    "$tool" keys "$win" "$quiet" 0xffe1 >/dev/null # settled before the timed key
    "$tool" keys-tall "$win" "$quiet" "$tall" $((0x30 + digit)) >>"$out/keys-$who" 2>>"$E2E_LOG_DIR/window_paint.log"
    screenshot "$out/$who-$i.png"
    "$tool" keys "$win" "$quiet" 0xff08 >/dev/null # BackSpace: "item 04" again
  done
done
stop_tocka
copyq_stop

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out" "$runs" "$starts" <<'PY'
import os, statistics, sys
out, runs, starts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def column(name, index=0):
    with open(os.path.join(out, name)) as f:
        return [float(line.split()[index]) for line in f if line.strip()]
def cell(values):
    return "%.1f (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))
# A key with no list drawn within 5 s counts as 5 s (a bound from below).
t, c = ([v if v >= 0 else 5000.0 for v in column(name)] for name in ("keys-tocka", "keys-copyq"))
for name, values in (("tocka", column("keys-tocka")), ("CopyQ", column("keys-copyq"))):
    late = sum(1 for v in values if v < 0)
    if late:
        print("%s: %d of %d keys drew no list within 5 s (counted as 5000 ms)" % (name, late, len(values)))
print("%-40s %-24s %-24s" % ("", "tocka", "CopyQ"))
print("%-40s %-24s %-24s" % ("key to filtered list drawn, ms", cell(t), cell(c)))
print("tocka / CopyQ (medians): %.2f" % (statistics.median(t) / statistics.median(c)))
e, f = column("start-empty"), column("start-full")
print("%-40s %-24s" % ("tocka start to tray icon, no history, ms", cell(e)))
print("%-40s %-24s" % ("tocka start to tray icon, 1,000 texts, ms", cell(f)))
print("with / without history (medians): %.2f" % (statistics.median(f) / statistics.median(e)))
print("(medians (min-max) of %d keys and %d starts each)" % (runs, starts))
PY
