#!/usr/bin/env bash
# The Sounds pane, driven as a person would (AT-SPI to find, real clicks and keys to act):
# clicking a sound's chip stores it and previews it (its press, then its release about 110 ms
# later, heard on the null sink); dragging "Press" to its end stores 1.0 and prints "100%"; a
# WAV chosen through "Add files…" gets a chip, a text file gets a refusal naming it; the
# chip's trash button moves the program's copy to the Trash.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

window="tocka Settings"
custom_folder="$XDG_DATA_HOME/Tocka/CustomSounds"
picked="$E2E_ROOT/picked"
scale=${E2E_SCALE:-1}

# A value of the stored preferences ($1), as JSON.
stored_pref() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c '
import json, sys
print(json.dumps(json.load(sys.stdin).get(sys.argv[1])))' "$1"
}
stored_pref_is() { [ "$(stored_pref "$1")" = "$2" ]; }

# Scrolls the pane (the wheel over its scroll bar, never over a control) until the widget
# NAME [SELECT] has its centre in view.
scroll_to() {
  local sx sy sw sh
  read -r sx sy sw sh < <(ui_find "" --role "scroll bar" --within "$window") && [ -n "$sh" ] ||
    fail "the pane has no scroll bar"
  for _ in $(seq 1 40); do
    ui_find "$@" --in-view --timeout 1 >/dev/null 2>&1 && return 0
    pointer_to $((sx + sw / 2)) $((sy + sh / 2))
    xdotool click 5
    sleep 0.1
  done
  fail "could not scroll $1 into view"
}

# shellcheck disable=SC2317 # called through wait_for
_chooser_closed() { ! ui_find "File name:" --labelled --timeout 1; }

# The chooser of "Add files…": types the file's full path into its name field and opens it.
choose_file() {
  scroll_to "Add files…" --role "push button"
  ui_click "Add files…" --role "push button" || fail "no button \"Add files…\""
  ui_wait "File name:" --labelled --timeout 20 || { ui_tree >"$E2E_LOG_DIR/a11y-tree.txt" 2>&1; fail "the file chooser did not open"; }
  ui_click "File name:" --labelled || fail "no file name field in the chooser"
  press_keys ctrl+a
  type_keys "$1"
  press_keys Return
  # A completion list may take the first Return.
  wait_for 3 _chooser_closed || press_keys Return
  ui_gone "File name:" --labelled --timeout 10 || fail "the file chooser did not close after choosing $1"
}

mkdir -p "$picked"
sox -n -r 48000 -c 1 -b 16 "$picked/Tick.wav" synth 0.06 sine 1200 fade 0 0.06 0.05 || fail "sox made no WAV"
echo "just words" >"$picked/notes.txt"

# Clicks make no sound of their own: everything heard is a preview.
prefs_set '{"enabled": false}'
a11y_enable
start_tocka
open_settings
ui_click "Sounds" --within Sidebar || fail "no row \"Sounds\" in the sidebar"

# ---------------------------------------------------------------- a chip selects and previews
flint="Flint, A crisp, dry snap with a stony ring."
twig="Twig, A dry twig breaking: a tiny crackle."
ui_wait "$flint" --state checked || fail "the default sound's chip does not show as checked: $(ui_states "$flint")"
ui_has_state "$twig" checked && fail "\"Twig\" shows as checked before it was chosen"
sleep 0.7 # the audio output opens
mark=$(tocka_log_lines)
sink_record_start "$E2E_ROOT/chip.wav"
ui_click "$twig" || fail "no chip \"$twig\""
wait_for 10 stored_pref_is soundID '"snap/twig"' || fail "clicking \"Twig\" stored soundID $(stored_pref soundID)"
# A starved machine may play the release late: listen until both sounds are in the recording
# (a skipped sound leaves one, judged below), then a little longer for anything extra.
_chip_two_sounds() { [ "$(wav_scan bursts "$E2E_ROOT/chip.wav" --gap-ms 40 | wc -l)" -ge 2 ]; }
wait_for 10 _chip_two_sounds
sleep 0.4
sink_record_stop
ui_wait "$twig" --state checked --timeout 10 || fail "the clicked chip does not show as checked: $(ui_states "$twig")"
ui_has_state "$flint" checked && fail "\"Flint\" stays checked beside \"Twig\""
# (Gaps under 40 ms join: a busy sound server may insert silence into a sound.)
mapfile -t bursts < <(wav_scan bursts "$E2E_ROOT/chip.wav" --gap-ms 40)
read -r skipped _ < <(sound_output_behind_since "$mark")
if [ "${#bursts[@]}" = 1 ] && [ "$skipped" -ge 1 ]; then
  # A starved machine: the sound output woke too late for the press, and tocka says so.
  pass "a click on \"Twig\" stores snap/twig and checks its chip; of its preview tocka skipped $skipped sound(s) it could not start in time and played ${bursts[*]}"
else
  [ "${#bursts[@]}" = 2 ] || fail "the preview is not two sounds (press, release): ${#bursts[*]} bursts: ${bursts[*]}"
  read -r press _ <<<"${bursts[0]}"
  read -r release _ <<<"${bursts[1]}"
  apart=$(awk -v a="$press" -v b="$release" 'BEGIN { printf "%d", b - a }')
  [ "$apart" -ge 80 ] && [ "$apart" -le 220 ] || fail "the release sounded $apart ms after the press, not about 110 ms"
  pass "a click on \"Twig\" stores snap/twig, checks its chip and previews press and release $apart ms apart"
fi

# ---------------------------------------------------------------- "Press" dragged to its end
scroll_to "Press" --role slider
read -r x y w h < <(ui_find "Press" --role slider --in-view) && [ -n "$h" ] || fail "no slider \"Press\""
[ "$(ui_value "Press" --role slider)" = 80 ] || fail "\"Press\" does not show the default 80% ($(ui_value "Press" --role slider))"
# The handle's centre at 80 %: its length (about 15 px at 1x) is not part of the travel.
handle=$((15 * scale))
hx=$((x + handle / 2 + (w - handle) * 8 / 10)) hy=$((y + h / 2))
pointer_to "$hx" "$hy"
xdotool mousedown 1
xdotool mousemove --sync $((hx + 20)) "$hy"
xdotool mousemove --sync $((x + w + 40 * scale)) "$hy"
xdotool mouseup 1
wait_for 10 stored_pref_is pressVolume 1.0 || fail "dragging \"Press\" to its end stored pressVolume $(stored_pref pressVolume)"
[ "$(ui_value "Press" --role slider)" = 100 ] || fail "\"Press\" is not at its end: $(ui_value "Press" --role slider)"
# The value text is the label after the slider in its row; assistive tools read its text.
value_text=$(ui_children "Press" --role slider --parent | sed -n 3p)
[ "$value_text" = "100%" ] || fail "the value text of \"Press\" reads \"$value_text\""
pass "dragging \"Press\" to its end stores 1.0 and reads 100%"

# ---------------------------------------------------------------- own sounds
choose_file "$picked/Tick.wav"
ui_wait "Tick, Custom sound" --timeout 10 || fail "the chosen WAV got no chip"
[ -f "$custom_folder/Tick.wav" ] || fail "no copy of the WAV in $custom_folder"
cmp -s "$picked/Tick.wav" "$custom_folder/Tick.wav" || fail "the copy differs from the chosen file"
pass "a WAV chosen through \"Add files…\" is copied and gets a chip"

choose_file "$picked/notes.txt"
# shellcheck disable=SC1111 # the message's own curly quotes
refusal="“notes.txt” is not a supported sound file. Choose a WAV, AIFF, CAF, MP3 or M4A file."
ui_wait "$refusal" --role label --within "Your own sounds" --timeout 10 || {
  ui_tree >"$E2E_LOG_DIR/a11y-tree.txt" 2>&1
  fail "a chosen text file is not refused by name in the card (tree: a11y-tree.txt)"
}
others=$(find "$custom_folder" -mindepth 1 ! -name Tick.wav)
[ -z "$others" ] || fail "the refused file left something in the folder: $others"
pass "a text file chosen through \"Add files…\" is refused, naming it"
screenshot "$E2E_LOG_DIR/settings-sounds-own.png"

scroll_to "Remove Tick"
ui_click "Remove Tick" || fail "no button \"Remove Tick\""
wait_for 10 test -f "$XDG_DATA_HOME/Trash/files/Tick.wav" || fail "the copy did not go to the Trash"
[ -e "$custom_folder/Tick.wav" ] && fail "the copy is still in the custom sounds folder"
[ -f "$picked/Tick.wav" ] || fail "the chosen file itself is gone"
cmp -s "$picked/Tick.wav" "$XDG_DATA_HOME/Trash/files/Tick.wav" || fail "the Trash holds something else"
ui_gone "Tick, Custom sound" --timeout 10 || fail "the removed sound's chip stays"
pass "the trash button moves the copy to the Trash and its chip goes"

close_settings
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
