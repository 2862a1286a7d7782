#!/usr/bin/env bash
# Keyboard sounds with the dialogs of another toolkit and in the pane:
#   - typing into a GTK password dialog (zenity --password) is silent, into a GTK entry dialog
#     (zenity --entry) every key sounds once;
#   - killing the password dialog while its field has the focus does not leave typing silent;
#   - in the pane, with the tool off, choosing "Deep Thock" stores the profile "thock" and plays
#     the six-step preview phrase.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v zenity >/dev/null || fail "zenity is missing (scripts/setup-deps installs it)"

cache="$XDG_CACHE_HOME/com.tocka.app/KeyboardSounds-v1"
tool_on='{"json":{"enabled":true,"profile":"soft-tactile","volume":0.8,"distinctKeys":true,"variation":0.3}}'
takes_ready() { [ "$(find "$cache/soft-tactile" -name '*.wav' 2>/dev/null | wc -l)" = 16 ]; }
thock_ready() { [ "$(find "$cache/thock" -name '*.wav' 2>/dev/null | wc -l)" = 16 ]; }

# ---------------------------------------------------------------- GTK dialogs
defaults_set tool.keyboard-sounds "$tool_on"
prefs_set '{"releaseVolume": 0}'
a11y_enable
start_xterm 80x24+200+150
start_tocka
wait_for 20 takes_ready || fail "switching keyboard sounds on rendered $(find "$cache" -name '*.wav' | wc -l) takes, not 16"

# The password field takes the focus after tocka started, so the change reaches it.
start_zenity tocka-e2e-password --password
zenity_field_focused "password text"
# tocka learns of the focus from the same bus and then asks the field for its role, answered (or
# given up) within 2 s; nothing outside tells when it has, so the keys wait out that bound.
sleep 2.5
recorded zenity_secret type_word "hunter"
[ "$(burst_count)" = 0 ] || fail "typing into zenity's password field sounded: $bursts"

# Killed while its password field has the focus: the dialog leaves the accessibility bus, and
# typing (into the xterm, which is not on that bus and so tells nothing) sounds again.
kill "$ZENITY_PID"; wait "$ZENITY_PID" 2>/dev/null
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
recorded after_zenity_kill type_word "abc"
sounds_heard_are 3 || fail "after the password dialog was killed 3 letters gave $(sound_count) sounds, not 3 or fewer by those tocka logged as skipped: $bursts"
pass "typing into zenity's password field is silent; killing the dialog does not leave typing silent"

start_zenity tocka-e2e-entry --entry --text "Type here"
zenity_field_focused "text"
recorded zenity_entry type_word "tocka"
sounds_heard_are 5 || fail "typing 5 letters into zenity's entry gave $(sound_count) sounds, not 5 or fewer by those tocka logged as skipped: $bursts"
press_keys Return
wait "$ZENITY_PID" 2>/dev/null
typed=$(cat "$E2E_ROOT/tocka-e2e-entry.out")
[ "$typed" = "tocka" ] || fail "zenity's entry received \"$typed\", not the typed \"tocka\""
pass "each of 5 letters typed into zenity's entry sounds once (and reaches the entry)"
stop_tocka

# ---------------------------------------------------------------- the pane's keyboard choice
tool_field() { defaults_get tool.keyboard-sounds 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin).get(sys.argv[1]))' "$1"; }
tool_field_is() { [ "$(tool_field "$1")" = "$2" ]; }
defaults_set tool.keyboard-sounds '{"json":{"enabled":false,"profile":"soft-tactile","volume":0.8,"distinctKeys":true,"variation":0.3}}'
# Clicks make no sound of their own here: only the preview is heard.
prefs_set '{"pressVolume": 0, "releaseVolume": 0}'
start_tocka
open_settings
# The tools' section of the sidebar starts folded while a pane of the app shows.
if ! ui_find "Keyboard Sounds" --within Sidebar --timeout 2 >/dev/null 2>&1; then
  read -r x y w h < <(ui_find "More Tools" --within Sidebar --in-view) && [ -n "$h" ] ||
    fail "no \"More Tools\" section in the sidebar"
  pointer_to $((x + w / 2)) $((y + h / 2))
  xdotool click --repeat 2 --delay 80 1
fi
ui_click "Keyboard Sounds" --within Sidebar || fail "no Keyboard Sounds row under \"More Tools\" in the sidebar"
ui_wait "Deep Thock" --within "tocka Settings" >/dev/null || fail "the Keyboard Sounds pane shows no \"Deep Thock\" keyboard"
ui_has_state "Deep Thock" checked --within "tocka Settings" && fail "\"Deep Thock\" shows as chosen before it was chosen"
tool_field_is enabled False || fail "the tool is not off before the choice (enabled: $(tool_field enabled))"

choose_thock() {
  ui_click "Deep Thock" --within "tocka Settings" || fail "could not click \"Deep Thock\""
  # The phrase plays once its takes are rendered (this first choice renders them), and lasts
  # under a second.
  wait_for 30 thock_ready || fail "choosing \"Deep Thock\" rendered $(find "$cache/thock" -name '*.wav' 2>/dev/null | wc -l) takes, not 16"
  sleep 1.5
}
recorded thock_preview choose_thock
tool_field_is profile thock || fail "choosing \"Deep Thock\" stored the profile $(tool_field profile), not thock"
tool_field_is enabled False || fail "choosing a keyboard switched the tool on"
ui_wait "Deep Thock" --state checked --within "tocka Settings" --timeout 5 >/dev/null ||
  fail "\"Deep Thock\" does not show as chosen"
# Its takes ring longer than the phrase's gaps: the sounds are told apart by their attacks.
impacts=$(wav_scan impacts "$E2E_ROOT/thock_preview.wav")
echo "$impacts" >"$E2E_LOG_DIR/thock-impacts.log"
count=$(grep -c . <<<"$impacts")
[ "$count" = 6 ] || fail "the preview of \"Deep Thock\" played $count sounds, not the 6 of its phrase: $impacts"
# The phrase's rhythm: its last step starts 620 ms after its first.
span=$(awk 'NR == 1 {first = $1} END {printf "%d", $1 - first}' <<<"$impacts")
[ "$span" -ge 540 ] && [ "$span" -le 760 ] || fail "the preview's 6 sounds spread over $span ms, not about 620 ms: $impacts"
pass "with the tool off, choosing \"Deep Thock\" stores profile thock and plays the 6-step preview ($span ms first to last)"
stop_tocka
