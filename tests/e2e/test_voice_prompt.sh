#!/usr/bin/env bash
# Voice to Prompt as a user meets it:
#   - its settings pane lists the vocabulary terms the speech model could not learn ("[draft]"),
#     not the made-up words it was taught ("Zorblaxian");
#   - holding Ctrl+Alt+Space while flite's voice speaks into the microphone shows the HUD; letting
#     go types the recognised words into a GTK entry (zenity --entry) and, with "Press Return
#     after inserting" on, sends it; the clipboard the user had is back afterwards and clipboard
#     history (on) saved nothing of it;
#   - into a password field (zenity --password) nothing is typed and the HUD says why;
#   - nothing heard or recognised is left under HOME, the XDG folders or the temporary folder.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

for tool in zenity xclip flite sox; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-deps installs it)"
done
[ -e /usr/share/pocketsphinx/model/en-us/en-us.lm.bin ] || fail "the speech model is missing (pocketsphinx-en-us)"

defaults_set tool.voice-to-prompt '{"json":{"enabled":true,"vocabulary":"Kubernetes, Zorblaxian\n[draft]","autoReturn":true,
  "hotKey":{"keyCode":49,"modifiers":6144,"display":"Ctrl+Alt+Space"}}}'
defaults_set tool.clipboard-history '{"json":{"enabled":true}}'

clipboard_text() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(clipboard_text)" = "$1" ]; }
set_clipboard() {
  printf '%s' "$1" | xclip -selection clipboard -i 2>>"$E2E_LOG_DIR/xclip.log"
  wait_for 10 clipboard_is "$1" || fail "could not put \"$1\" on the clipboard"
}
hud_window() { xdotool search --onlyvisible --name '^Voice to Prompt$' 2>/dev/null | head -n 1; }
hud_shown() { [ -n "$(hud_window)" ]; }
hud_gone() { ! hud_shown; }
history_file() { echo "$XDG_DATA_HOME/Tocka/clipboard.json"; }
history_has() { grep -qF "$1" "$(history_file)" 2>/dev/null; }
tone_log_has_bytes() { [ -s "$E2E_ROOT/speech.raw" ]; }

xset r off
mic_tone_start
# tocka's temporary folder is this session's own, so that the check for left-over audio at the
# end sees only what tocka wrote (other tests running beside this one write theirs to /tmp).
export TMPDIR="$E2E_ROOT/tmp"
mkdir -p "$TMPDIR"
a11y_enable
start_tocka

# ---------------------------------------------------------------- the pane
not_added="The speech model could not learn these words, so it may not hear them: [draft]"
open_tool_pane "Voice to Prompt"
ui_wait "Custom vocabulary" --within "tocka Settings" --timeout 20 >/dev/null || fail "the Voice to Prompt pane did not show"
ui_find "Speech model available" --within "tocka Settings" --timeout 5 >/dev/null || fail "the pane does not say the speech model is available"
# The list sits under the vocabulary, near the pane's end: scrolled there as a person would.
read -r px py pw ph < <(window_frame "$(settings_window)")
pointer_to $((px + pw * 3 / 4)) $((py + ph / 2)) # over the pane
scroll_to_view "Press Return after inserting (sends the prompt)" --within "tocka Settings"
ui_wait "$not_added" --within "tocka Settings" --timeout 90 >/dev/null ||
  { screenshot "$E2E_LOG_DIR/voice-pane.png"; ui_tree --all >"$E2E_LOG_DIR/voice-pane-tree.txt" 2>&1; false; } ||
  fail "the pane did not list \"[draft]\" as a term the speech model could not learn"
screenshot "$E2E_LOG_DIR/voice-pane.png"
close_settings
pass "the pane lists the term the speech model could not learn, and only that one"

# ---------------------------------------------------------------- into a GTK entry
set_clipboard "the user's own copy"
start_zenity tocka-e2e-voice --entry --text "Speak here"
zenity_field_focused text
xdotool keydown ctrl+alt+space
wait_for 20 hud_shown || fail "holding Ctrl+Alt+Space showed no HUD"
mic_speech_play "the quick brown fox jumps over the lazy dog"
screenshot "$E2E_LOG_DIR/voice-hud.png"
# The key is held while the speech is spoken in real time: as long as its file lasts.
speech_seconds=$(( $(stat -c %s "$E2E_ROOT/speech.raw") / 96000 + 1 ))
started=$SECONDS
speech_over() { [ $((SECONDS - started)) -ge "$speech_seconds" ]; }
wait_for $((speech_seconds + 10)) speech_over
xdotool keyup space alt ctrl
wait "$ZENITY_PID" 2>/dev/null # Return sends the dialog
result=$(cat "$E2E_ROOT/tocka-e2e-voice.out")
echo "recognised: $result"
case "$result" in
  *quick*brown*fox*lazy*dog*) ;;
  *) fail "the entry returned \"$result\", not the spoken words" ;;
esac
wait_for 20 hud_gone || fail "the HUD stayed after the words were typed"
wait_for 20 clipboard_is "the user's own copy" || fail "after the prompt the clipboard holds \"$(clipboard_text)\""
history_has "quick brown" && fail "clipboard history saved the prompt's words"
pass "spoken words were typed into the entry and sent; the clipboard came back; history kept nothing"

# ---------------------------------------------------------------- into a password field
start_zenity tocka-e2e-voice-password --password
zenity_field_focused "password text"
xdotool keydown ctrl+alt+space
wait_for 20 hud_shown || fail "holding Ctrl+Alt+Space over a password field showed no HUD"
mic_speech_play "open the door"
speech_seconds=$(( $(stat -c %s "$E2E_ROOT/speech.raw") / 96000 + 1 ))
started=$SECONDS
wait_for $((speech_seconds + 10)) speech_over
xdotool keyup space alt ctrl
ui_wait "A password field is active, so tocka didn't type anything." --timeout 30 >/dev/null ||
  fail "the HUD did not say the password field kept the words out"
press_keys Return
wait "$ZENITY_PID" 2>/dev/null
[ -z "$(cat "$E2E_ROOT/tocka-e2e-voice-password.out")" ] ||
  fail "the password field received \"$(cat "$E2E_ROOT/tocka-e2e-voice-password.out")\""
pass "nothing was typed into the password field, and the HUD said why"

# ---------------------------------------------------------------- nothing kept
found=$(grep -rlE "quick brown|lazy dog|open the door" "$HOME" 2>/dev/null | head -n 3)
[ -z "$found" ] || fail "the words were left in: $found"
found=$(find "$HOME" "$TMPDIR" -maxdepth 3 -newer "$E2E_ROOT/speech.raw" \( -name '*.wav' -o -name '*.raw' -o -name '*.pcm' \) \
  2>/dev/null | grep -v "$E2E_ROOT/speech" | head -n 3)
[ -z "$found" ] || fail "audio was left in: $found"
pass "no transcript and no audio under HOME or the temporary folder"
