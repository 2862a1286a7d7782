#!/usr/bin/env bash
# The Auto-captions pane as a user meets it: switching captions on stores it and shows the speech
# model's row; the language picker stores "en-US" for English (United States) and null for "Same
# as this computer"; the Bold style turns the sample yellow. Then with the model hidden (its
# folder overridden) the row says why, and with a damaged model (a dictionary of noise) the row
# says so once the model's trial load has failed, and tocka keeps running.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

field() {
  defaults_get tool.auto-captions 2>/dev/null | "$E2E_PYTHON" -c '
import base64, json, sys
raw = sys.stdin.read().strip()
try:
    record = json.loads(raw)
except ValueError:
    record = json.loads(base64.b64decode(raw))
print(json.dumps(record.get(sys.argv[1], "<missing>")))' "$1"
}
field_is() { [ "$(field "$1")" = "$2" ]; }

open_pane() {
  open_settings
  # The tools' section of the sidebar starts folded while a pane of the app shows.
  if ! ui_find "Auto-captions" --within Sidebar --timeout 2 >/dev/null 2>&1; then
    read -r x y w h < <(ui_find "More Tools" --within Sidebar --in-view) && [ -n "$h" ] ||
      fail "no \"More Tools\" section in the sidebar"
    pointer_to $((x + w / 2)) $((y + h / 2))
    xdotool click --repeat 2 --delay 80 1
  fi
  ui_click "Auto-captions" --within Sidebar || fail "no Auto-captions row under \"More Tools\" in the sidebar"
}

a11y_enable
start_tocka
open_pane
ui_wait "Burn captions into MP4, MOV and clip exports" --role "check box" --state '!enabled' ||
  fail "burn-in is usable while captions are off"
ui_click "Write captions for new recordings" --role "check box" --within "tocka Settings" || fail "no captions switch"
wait_for 10 field_is enabled true || fail "the captions switch stored enabled $(field enabled)"
ui_wait "Speech model available" --within "tocka Settings" || fail "the pane does not say the speech model is available"
ui_wait "Burn captions into MP4, MOV and clip exports" --role "check box" --state enabled ||
  fail "burn-in stays greyed out with captions on"
pass "captions on: stored, \"Speech model available\" shown, burn-in usable"

ui_click "Language" --labelled --within "tocka Settings" || fail "no \"Language\" picker"
press_keys Down Return
wait_for 10 field_is localeID '"en-US"' || fail "choosing English (United States) stored $(field localeID)"
ui_wait "English (United States)" --role "combo box" --within "tocka Settings" || fail "the picker does not show English (United States)"
ui_click "Language" --labelled --within "tocka Settings" || fail "no \"Language\" picker"
press_keys Up Return
wait_for 10 field_is localeID null || fail "choosing \"Same as this computer\" stored $(field localeID)"
pass "the language picker stores \"en-US\" and null"

ui_click "Style" --labelled --within "tocka Settings" || fail "no \"Style\" picker"
press_keys Down Return
wait_for 10 field_is style '"bold"' || fail "choosing Bold stored style $(field style)"
# The sample lies at the foot of the pane: scrolled into view with the wheel.
read -r x y w h < <(ui_find "Style" --labelled --within "tocka Settings")
pointer_to $((x + w / 2)) $((y - 20))
xdotool click --repeat 12 --delay 30 5
read -r x y w h < <(ui_find "Caption style sample" --within "tocka Settings" --in-view) || fail "no style sample in view"
yellow_sample() {
  screenshot "$E2E_ROOT/captions-pane.png"
  read -r count _ < <(color_scan "$E2E_ROOT/captions-pane.png" $((x + w / 2)) $((y + h * 3 / 4)) $((h / 4)) '#FFE14D' --min-alpha 0.9)
  [ "${count:-0}" -ge 40 ]
}
# Polled: the last wheel step may still be painting.
wait_for 10 yellow_sample || fail "the Bold sample shows ${count:-0} yellow pixels"
pass "Bold turns the sample yellow ($count pixels)"
close_settings
stop_tocka

# ---------------------------------------------------------------- the model hidden
mkdir -p "$E2E_ROOT/no-model"
export TOCKA_SPEECH_MODEL_DIR="$E2E_ROOT/no-model"
start_tocka
open_pane
ui_wait "The English speech model is incomplete (\"$E2E_ROOT/no-model/en-us/feat.params\" is missing). Reinstall the package \"pocketsphinx-en-us\". Needed to turn speech into text, on this computer only." \
  --within "tocka Settings" || fail "the row does not give the reason the model is missing"
pass "with the model hidden the row says why"
close_settings
stop_tocka

# ---------------------------------------------------------------- a damaged model
damaged="$E2E_ROOT/damaged-model"
cp -rs /usr/share/pocketsphinx/model/en-us "$damaged" || fail "could not link the model"
rm "$damaged/cmudict-en-us.dict"
"$E2E_PYTHON" -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(5000))' >"$damaged/cmudict-en-us.dict"
export TOCKA_SPEECH_MODEL_DIR="$damaged"
start_tocka
open_pane
# The row looks again every 2 s; the trial load takes a few seconds on a busy machine.
ui_wait "The speech model in $damaged is damaged: its dictionary lacks the commonest words. Reinstall the package \"pocketsphinx-en-us\". Needed to turn speech into text, on this computer only." \
  --within "tocka Settings" --timeout 120 || fail "the row does not say the model is damaged"
kill -0 "$TOCKA_PID" || fail "tocka ended while trying the damaged model"
pass "with a damaged model the row says so and tocka keeps running"
close_settings
stop_tocka
unset TOCKA_SPEECH_MODEL_DIR
