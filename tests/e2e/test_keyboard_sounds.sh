#!/usr/bin/env bash
# Keyboard sounds as a user meets them: every key typed into any app sounds once (Space longer
# than a letter), modifiers alone and held keys do not repeat, the master switch and a mute
# quiet rule silence typing, password fields and a keyboard grab are silent, and nothing typed
# is kept anywhere on disk. Then the tray's item.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

cache="$XDG_CACHE_HOME/com.tocka.app/KeyboardSounds-v1"
tool_on='{"json":{"enabled":true,"profile":"soft-tactile","volume":0.8,"distinctKeys":true,"variation":0.3}}'

takes_ready() { [ "$(find "$cache/soft-tactile" -name '*.wav' 2>/dev/null | wc -l)" = 16 ]; }

# ---------------------------------------------------------------- typing into an xterm
defaults_set tool.keyboard-sounds "$tool_on"
prefs_set '{"releaseVolume": 0}'
a11y_enable
start_xterm 80x24+200+150
start_tocka
wait_for 20 takes_ready || fail "switching keyboard sounds on rendered $(find "$cache" -name '*.wav' | wc -l) takes, not 16"
size=$(stat -c %s "$cache/soft-tactile/key-0.wav")
[ "$size" = 8684 ] || fail "soft-tactile key-0.wav is $size bytes, not 8684"
pass "the first switch-on rendered the 16 takes of soft-tactile (key-0.wav: 8684 bytes)"

# A click into the xterm, so that its app id is counted (for the quiet rule below).
click_at "$XTERM_X" "$XTERM_Y"
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
recorded letters type_word "tocka"
sounds_heard_are 5 || fail "typing 5 letters into the xterm gave $(sound_count) sounds, not 5 or fewer by those tocka logged as skipped: $bursts"
pass "each of 5 letters typed into the xterm sounds once"

recorded space xdotool key --delay 400 a space a space
sounds_heard_are 4 || fail "a, Space, a, Space gave $(sound_count) sounds, not 4 or fewer by those tocka logged as skipped: $bursts"
# Each sound from start to end, a moment the output ran dry inside it bridged (the keys are
# 400 ms apart).
spans=$(wav_scan bursts "$E2E_ROOT/space.wav" --gap-ms 60 | awk '$1 >= 200 && $2 - $1 >= 30')
if [ "$(sound_count)" = 4 ] && [ "$(grep -c . <<<"$spans")" = 4 ]; then
  read -r letter_ms space_ms <<<"$(awk 'NR <= 2 { printf "%d ", $2 - $1 }' <<<"$spans")"
  [ "$space_ms" -gt "$letter_ms" ] || fail "Space rang $space_ms ms, not longer than a letter's $letter_ms ms: $spans"
  pass "Space rings longer than a letter ($space_ms against $letter_ms ms)"
else
  # A starved machine: tocka skipped a key it could not start in time, and says so.
  pass "a, Space, a, Space sound $(sound_count) times on a busy machine (lengths not compared: $spans)"
fi

hold_a() { xdotool keydown a; sleep 1.2; xdotool keyup a; }
recorded shift xdotool key --delay 300 shift shift ctrl
[ "$(burst_count)" = 0 ] || fail "Shift and Ctrl alone sounded: $bursts"
recorded held hold_a
sounds_heard_are 1 || fail "a key held 1.2 s gave $(sound_count) sounds, not 1 or fewer by those tocka logged as skipped: $bursts"
pass "modifiers alone are silent and a held key sounds once"

# A keyboard grab (a lock screen, an open menu elsewhere) silences typing until it ends.
coproc grabber { "$E2E_PYTHON" "$E2E_TOOLS/hold_keyboard.py"; }
read -r -t 15 said <&"${grabber[0]}" || true
[ "$said" = grabbed ] || fail "the test could not grab the keyboard"
recorded grabbed type_word "abc"
[ "$(burst_count)" = 0 ] || fail "typing while another client grabs the keyboard sounded: $bursts"
exec {grabber[1]}>&-
wait "$grabber_PID" 2>/dev/null
recorded released type_word "abc"
sounds_heard_are 3 || fail "after the grab ended, 3 letters gave $(sound_count) sounds, not 3 or fewer by those tocka logged as skipped: $bursts"
pass "typing is silent while a client grabs the keyboard and sounds again when it lets go"
stop_tocka

# ---------------------------------------------------------------- the master switch and a quiet rule
xterm_id=$(stats_get apps | awk 'NR == 1 {print $1}')
[ -n "$xterm_id" ] || fail "no app was counted for the xterm clicks"
prefs_set '{"enabled": false, "releaseVolume": 0}'
start_tocka
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
recorded off type_word "abc"
[ "$(burst_count)" = 0 ] || fail "with tocka switched off typing sounded: $bursts"
stop_tocka
prefs_set "$("$E2E_PYTHON" -c 'import json, sys
print(json.dumps({"releaseVolume": 0, "quietRules": [{"bundleID": sys.argv[1], "name": "XTerm",
  "muteSound": True, "hideRipple": False}]}))' "$xterm_id")"
start_tocka
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
recorded muted type_word "abc"
[ "$(burst_count)" = 0 ] || fail "with a muteSound rule for $xterm_id typing into it sounded: $bursts"
stop_tocka
pass "the master switch off and a mute rule for the xterm silence typing"

# ---------------------------------------------------------------- a password field is silent
# A Qt window of another program with a plain and a password line edit, its accessibility
# bridge on; it takes commands on its standard input and says when each took effect.
defaults_set tool.keyboard-sounds "$tool_on"
prefs_set '{"releaseVolume": 0}'
start_tocka
coproc form { QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$TOCKA_BUILD_DIR/bin/tocka_test_password_form"; }
_e2e_started_pids+=("$form_PID")
form_says() { local line; read -r -t 20 line <&"${form[0]}" && [ "$line" = "$1" ]; }
form_says ready || fail "the password form did not start with its accessibility bridge"
echo show >&"${form[1]}"; form_says active || fail "the password form did not become active"
echo secret >&"${form[1]}"; form_says "focus secret" || fail "the password field did not take the focus"
recorded secret type_word "hunter"
[ "$(burst_count)" = 0 ] || fail "typing into a password field sounded: $bursts"
echo plain >&"${form[1]}"; form_says "focus plain" || fail "the plain field did not take the focus"
recorded plain type_word "abc"
sounds_heard_are 3 || fail "typing 3 letters into a plain field gave $(sound_count) sounds, not 3 or fewer by those tocka logged as skipped: $bursts"
pass "typing into a password field is silent, into a plain field of the same window it sounds"

# Killing the program while its password field has the focus leaves no silence behind.
echo secret >&"${form[1]}"; form_says "focus secret" || fail "the password field did not take the focus again"
kill "$form_PID"; wait "$form_PID" 2>/dev/null
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
recorded after_kill type_word "abc"
sounds_heard_are 3 || fail "after the password form was killed 3 letters gave $(sound_count) sounds, not 3 or fewer by those tocka logged as skipped: $bursts"
pass "killing a program whose password field had the focus does not leave typing silent"

# ---------------------------------------------------------------- nothing typed is kept
canary="zqvcanaryxj"
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
type_word "$canary"
stop_tocka
kept=$(grep -rlaF -- "$canary" "$HOME" "$XDG_RUNTIME_DIR" "$E2E_LOG_DIR" "${TMPDIR:-/tmp}"/tocka* 2>/dev/null | grep -v "/xterm.log$" || true)
[ -z "$kept" ] || fail "a typed word was kept on disk: $kept"
pass "after typing a word with keyboard sounds on, no file under HOME, XDG, the logs or the temporary folder holds it"

# ---------------------------------------------------------------- the tray's item
tool_field() { defaults_get tool.keyboard-sounds 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin).get(sys.argv[1]))' "$1"; }
tool_field_is() { [ "$(tool_field "$1")" = "$2" ]; }
start_tocka
thread_running() { grep -qx "$1" /proc/"$TOCKA_PID"/task/*/comm 2>/dev/null; }
key_watchers() { thread_running tocka.keytap && thread_running tocka-atspi; }
wait_for 10 key_watchers || fail "with keyboard sounds on tocka runs no key tap and accessibility watcher threads"
icon=$(tray_icon_window) || fail "no tocka icon inside the tray host"
read -r icon_x icon_y < <(window_center "$icon") || fail "no geometry for the tray icon"
click_at "$icon_x" "$icon_y"
wait_for 5 tray_menu >/dev/null || fail "clicking the tray icon opened no menu"
# "More Tools" is the third item from the bottom; "Keyboard Sounds" opens its submenu.
press_keys Up Up Up Right Return
wait_for 5 tool_field_is enabled False || fail "the tray's Keyboard Sounds did not switch the tool off (enabled: $(tool_field enabled))"
pass "the tray's Keyboard Sounds item switches the tool off in the defaults file"

# With no one listening to keys, tocka watches none: no key tap thread, no accessibility watcher.
no_key_watchers() { ! thread_running tocka.keytap && ! thread_running tocka-atspi; }
wait_for 10 no_key_watchers || fail "with keyboard sounds off tocka still runs $(cat /proc/"$TOCKA_PID"/task/*/comm | grep -E 'keytap|atspi' | tr '\n' ' ')"
pass "with keyboard sounds off tocka has no key tap thread and no accessibility watcher"
stop_tocka
