#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# The text expander beside AutoKey (Debian `autokey-gtk`), both pasting with Ctrl+V into one small
# Qt window (tests/helpers/paste_target.cpp), in a private X session, one after the other:
#   - last key press to the full text: the abbreviation typed through XTest (50 ms apart,
#     tests/e2e/tools/xsend.py stamps each press), until the window's field holds exactly the
#     snippet (the window stamps the change), for a 20- and a 500-character snippet, RUNS runs
#     each, alternating;
#   - CPU while typing: the tool's CPU time (utime + stime) over TYPE_SECONDS of XTest key presses
#     into the window, 10 a second, none of them an abbreviation.
# tocka's abbreviations are "zq2" and "zq5", AutoKey's the same (immediate, no trigger key).
#
#   bench/e2e/text_expander.sh [BUILD_DIR]       (default: build)
#   RUNS=50 TYPE_SECONDS=60 bench/e2e/text_expander.sh build
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1800 "$@"
runs=${RUNS:-50}
type_seconds=${TYPE_SECONDS:-60}
out="$E2E_ROOT/expander-bench"
mkdir -p "$out"
command -v autokey-gtk >/dev/null || fail "AutoKey is not installed (apt-get install autokey-gtk)"
target_bin="${TOCKA_BUILD_DIR:?}/bin/tocka_test_paste_target"
[ -x "$target_bin" ] || fail "no $target_bin (built with the app tests)"

short="Kind regards, Tocka."
long=$("$E2E_PYTHON" -c '
words = "the quick brown fox jumps over a lazy dog while seven bright stars".split()
text, i = "", 0
while len(text) < 500:
    text += words[i % len(words)] + " "
    i += 1
print(text[:499] + ".")')
if [ "${#short}" != 20 ] || [ "${#long}" != 500 ]; then fail "the snippets are not 20 and 500 characters long"; fi
# X key codes (US layout): z 52, q 24, 2 11, 5 14, a 38.
keys_short=52,24,11
keys_long=52,24,14

defaults_set tool.text-expander "$("$E2E_PYTHON" -c '
import json, sys
print(json.dumps({"json": {"enabled": True, "snippets": [
    {"id": "5D6C7B8A-0000-4000-8000-000000000020", "abbreviation": "zq2", "text": sys.argv[1]},
    {"id": "5D6C7B8A-0000-4000-8000-000000000500", "abbreviation": "zq5", "text": sys.argv[2]}]}}))' "$short" "$long")"

akdata="$HOME/.config/autokey/data/Bench"
mkdir -p "$akdata"
"$E2E_PYTHON" - "$HOME/.config/autokey" "$short" "$long" <<'PY'
import json, os, sys
base, short, long_text = sys.argv[1:4]
with open(os.path.join(base, "autokey.json"), "w") as f:
    json.dump({"version": "0.95.10", "userCodeDir": None, "settings": {
        "isFirstRun": False, "serviceRunning": True, "menuTakesFocus": False, "showTrayIcon": True,
        "sortByUsageCount": True, "promptToSave": False, "enableQT4Workaround": False,
        "interfaceType": "XRecord", "undoUsingBackspace": False, "windowDefaultSize": [600, 400],
        "hPanePosition": 150, "columnWidths": [150, 50, 100], "showToolbar": True,
        "notificationIcon": "autokey-status", "workAroundApps": ".*VirtualBox.*|krdc.Krdc",
        "triggerItemByInitial": False, "disabledModifiers": [], "scriptGlobals": {}},
        "folders": [],
        "toggleServiceHotkey": {"enabled": False, "modifiers": ["<shift>", "<super>"], "hotKey": "k"},
        "configHotkey": {"enabled": False, "modifiers": ["<super>"], "hotKey": "k"}}, f)
folder = os.path.join(base, "data", "Bench")
with open(os.path.join(folder, ".folder.json"), "w") as f:
    json.dump({"type": "folder", "title": "Bench", "modes": [], "usageCount": 0, "showInTrayMenu": False,
               "abbreviation": {"abbreviations": [], "backspace": True, "ignoreCase": False, "immediate": False,
                                "triggerInside": False, "wordChars": "[\\w]"},
               "hotkey": {"modifiers": [], "hotKey": None}, "filter": {"regex": None, "isRecursive": False}}, f)
for name, abbreviation, text in (("s20", "zq2", short), ("s500", "zq5", long_text)):
    with open(os.path.join(folder, name + ".txt"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, "." + name + ".json"), "w") as f:
        json.dump({"type": "phrase", "description": name, "modes": [1], "usageCount": 0, "prompt": False,
                   "omitTrigger": False, "matchCase": False, "showInTrayMenu": False,
                   "abbreviation": {"abbreviations": [abbreviation], "backspace": True, "ignoreCase": False,
                                    "immediate": True, "triggerInside": False, "wordChars": "[\\w]"},
                   "hotkey": {"modifiers": [], "hotKey": None}, "filter": {"regex": None, "isRecursive": False},
                   "sendMode": "<ctrl>+v"}, f)
PY

# ---------------------------------------------------------------- the window
coproc target { QT_QPA_PLATFORM=xcb "$target_bin" 2>>"$E2E_LOG_DIR/paste-target.log"; }
_e2e_started_pids+=("$target_PID")
target_say() { printf '%s\n' "$1" >&"${target[1]}"; }
# Reads the window's next line into $reply, waiting up to SECONDS.
target_read() { IFS= read -r -t "$1" reply <&"${target[0]}"; }
{ target_read 30 && [ "$reply" = ready ]; } || fail "the paste window did not become ready"
target_win=$(xdotool search --onlyvisible --name '^tocka-paste-target$' | head -n 1)
clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }
printf 'bench clip' | xclip -selection clipboard -i

# One expansion: "expect" the snippet, type the abbreviation, read the stamp. Appends
# "SNIPPET_LENGTH MS" to FILE, or "SNIPPET_LENGTH -1" when the text did not arrive in 10 s.
expand_once() {
  local file=$1 keys=$2 text=$3 log="$out/presses.log" last done_at
  xdotool windowactivate --sync "$target_win" >/dev/null 2>&1
  target_say "expect $text"
  { target_read 10 && [ "$reply" = cleared ]; } || fail "the paste window did not clear"
  : >"$log"
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" sequence "$keys" --interval 0.05 --log "$log"
  last=$(tail -n 1 "$log" | awk '{print $3}')
  if target_read 10 && [ "${reply%% *}" = "done" ]; then
    done_at=${reply#done }
    awk -v a="$last" -v b="$done_at" -v n="${#text}" 'BEGIN { printf "%d %.2f\n", n, (b - a) * 1000 }' >>"$file"
  else
    echo "${#text} -1" >>"$file"
    target_say clear
    target_read 10
  fi
}
# RUNS rounds of both snippets into FILE; WAIT_CMD... runs after each expansion (the tool done).
measure_latency() {
  local file=$1 i
  shift
  : >"$file"
  for ((i = 1; i <= runs; i++)); do
    expand_once "$file" "$keys_short" "$short"
    "$@"
    expand_once "$file" "$keys_long" "$long"
    "$@"
  done
}
# TYPE_SECONDS of 'a' key presses, 10 a second, into the window, while measuring PID's CPU.
measure_typing() {
  local result
  xdotool windowactivate --sync "$target_win" >/dev/null 2>&1
  target_say clear
  target_read 10
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" keys 38 $((type_seconds * 10)) --interval 0.1 --hold 0.03 &
  local sender=$!
  result=$(measure_procs "$type_seconds" "$1")
  wait "$sender"
  echo "$result" | awk '{print $1}'
}
# tocka ignores keys until it has put the clipboard back; AutoKey leaves its paste there.
tocka_done() { wait_for 10 clipboard_is "bench clip" || fail "tocka did not put the clipboard back"; sleep 0.3; }
autokey_done() { sleep 0.3; }

# ---------------------------------------------------------------- tocka
start_tocka
thread_running() { grep -qx "$1" /proc/"$TOCKA_PID"/task/*/comm 2>/dev/null; }
wait_for 20 thread_running tocka.keytap || fail "with the text expander on tocka runs no key tap"
sleep 2
measure_latency "$out/latency-tocka" tocka_done
tocka_cpu=$(measure_typing "$TOCKA_PID")
stop_tocka

# ---------------------------------------------------------------- AutoKey
printf 'bench clip' | xclip -selection clipboard -i
autokey-gtk >>"$E2E_LOG_DIR/autokey.log" 2>&1 &
autokey_pid=$!
_e2e_started_pids+=("$autokey_pid")
# Ready once a first expansion arrives.
ready=0
for ((i = 0; i < 10; i++)); do
  : >"$out/warmup"
  expand_once "$out/warmup" "$keys_short" "$short"
  grep -qv -- ' -1$' "$out/warmup" && { ready=1; break; }
done
[ "$ready" = 1 ] || fail "AutoKey expanded nothing within 10 tries"
sleep 1
measure_latency "$out/latency-autokey" autokey_done
autokey_cpu=$(measure_typing "$autokey_pid")
kill "$autokey_pid"

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out" "$runs" "$type_seconds" "$tocka_cpu" "$autokey_cpu" <<'PY'
import os, statistics, sys
out, runs, seconds, tcpu, acpu = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
def values(name, length):
    with open(os.path.join(out, name)) as f:
        rows = [line.split() for line in f if line.strip()]
    got = [float(v) for n, v in rows if int(n) == length]
    return [v for v in got if v >= 0], len([v for v in got if v < 0])
def cell(vs, missed):
    if not vs:
        return "-"
    return "%.1f (%.1f-%.1f)%s" % (statistics.median(vs), min(vs), max(vs), ", %d missed" % missed if missed else "")
print("%-40s %-30s %-30s" % ("", "tocka", "AutoKey"))
for length in (20, 500):
    print("%-40s %-30s %-30s" % ("last key to full text, %d chars, ms" % length,
                                 cell(*values("latency-tocka", length)), cell(*values("latency-autokey", length))))
print("%-40s %-30s %-30s" % ("CPU %% of a core, 10 keys/s for %s s" % seconds, "%.2f" % tcpu, "%.2f" % acpu))
print("(ms: median (min-max) of %d runs per snippet each)" % runs)
PY
