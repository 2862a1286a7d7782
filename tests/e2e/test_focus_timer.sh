#!/usr/bin/env bash
# The focus timer as a user meets it:
#   - tray "More Tools" → "Start Focus (25 min)": the next menu's live item is heard as
#     "Focus 24:5x left · Pause"; "tool.focus-timer" holds "running" and its end; after a
#     restart the countdown runs on to the same end;
#   - a stored countdown ending a few seconds after launch: the null sink carries the chime
#     (880 Hz, then 659 Hz from 0.32 s, about 2.4 s), the live item reads "Focus Done · Start
#     Again", today's total grew; one whose end passed before launch is finished and counted
#     in silence;
#   - the pane: brown and rain on with "Preview now" play at the loudness the player's own
#     tests measure; another pane chosen ends the preview: silence, and no "tocka focus"
#     stream left. Seven bars and "Today: 25 min. Kept on this computer." from a stored total.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

reference_now() { "$E2E_PYTHON" -c 'import time; print(time.time() - 978307200)'; }
today_key() { date +%Y-%m-%d; }
timer_field() {
  defaults_get tool.focus-timer 2>/dev/null | "$E2E_PYTHON" -c '
import json, sys
record = json.load(sys.stdin)
path = sys.argv[1].split(".")
value = record
for part in path:
    value = value.get(part) if isinstance(value, dict) else None
print(json.dumps(value))' "$1"
}
phase_is() { [ "$(timer_field timer.phase)" = "\"$1\"" ]; }
today_total() { timer_field "totals.days.$(today_key)"; }
# Whether today's total holds at least 1000 s of a 1500 s session that ended a moment ago; in the
# first minutes after midnight only the part since midnight is today's.
counted_today() {
  "$E2E_PYTHON" - "$1" <<'PY'
import datetime, sys
total = float(sys.argv[1]) if sys.argv[1] not in ("", "null") else 0
now = datetime.datetime.now()
since_midnight = (now - now.replace(hour=0, minute=0, second=0, microsecond=0)).total_seconds()
sys.exit(0 if total >= min(1000, since_midnight - 120) else 1)
PY
}
# Walks the tray's "More Tools" to the focus timer's live item ("Focus" in e2e_more_tools) and one further,
# listening for the focus; the names heard are in $E2E_ROOT/focus.log.
hear_live_item() {
  ui_focus_listen "$1" 20
  tray_menu_keys Up Up Up Right $(more_tools_downs "Focus 2")
  ui_focus_heard
  local heard=$?
  press_keys Escape Escape
  wait_for 5 tray_menu_closed || fail "Escape did not close tocka's menu"
  return $heard
}

# Scrolls the settings pane (the wheel over its scroll bar, never over a control) until the
# widget NAME [SELECT] has its centre in view.
scroll_to() {
  local sx sy sw sh
  read -r sx sy sw sh < <(ui_find "" --role "scroll bar" --within "tocka Settings") && [ -n "$sh" ] ||
    fail "the pane has no scroll bar"
  for _ in $(seq 1 40); do
    ui_find "$@" --in-view --timeout 1 >/dev/null 2>&1 && return 0
    pointer_to $((sx + sw / 2)) $((sy + sh / 2))
    xdotool click 5
    wait_for 1 false
  done
  fail "could not scroll $1 into view"
}

a11y_enable

# ---------------------------------------------------------------- a start from the tray
start_tocka
tray_menu_keys Up Up Up Right $(more_tools_downs Focus) Return
wait_for 10 phase_is running || fail "\"Start Focus (25 min)\" did not start the countdown ($(timer_field timer))"
ends=$(timer_field timer.endsAt)
[ "$ends" != null ] || fail "the running countdown stores no end ($(timer_field timer))"
# The item reads 25:00 until the first whole second has gone; a quick machine walks the menu
# sooner, so the walk waits until two seconds of the 25 minutes have passed.
two_seconds_gone() { "$E2E_PYTHON" -c "import sys; sys.exit(0 if $(reference_now) >= $ends - 1500 + 2 else 1)"; }
wait_for 10 two_seconds_gone || fail "the countdown's end $ends is not 25 minutes from about now"
hear_live_item "Reset Focus Timer" || fail "the menu's items were not heard: $(cat "$E2E_ROOT/focus.log")"
grep -qE $'\tFocus 24:5[0-9] left \u00B7 Pause$' "$E2E_ROOT/focus.log" ||
  grep -qE 'Focus 24:5[0-9] left · Pause$' "$E2E_ROOT/focus.log" ||
  fail "the live item was not heard as \"Focus 24:5x left · Pause\": $(cat "$E2E_ROOT/focus.log")"
pass "the tray starts 25 minutes; the live item reads the time left"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
start_tocka
phase_is running || fail "after a restart the countdown is $(timer_field timer.phase)"
[ "$(timer_field timer.endsAt)" = "$ends" ] || fail "after a restart the end moved from $ends to $(timer_field timer.endsAt)"
hear_live_item "Reset Focus Timer" || fail "after a restart the menu's items were not heard"
grep -qE 'Focus 2[0-4]:[0-5][0-9] left · Pause$' "$E2E_ROOT/focus.log" ||
  fail "after a restart the live item was heard as $(cat "$E2E_ROOT/focus.log")"
pass "after a restart the countdown runs on to the same end"
stop_tocka

# ---------------------------------------------------------------- the end and its chime
store_countdown() { # END_IN_SECONDS: a running 25-minute countdown ending that far from now
  local now end
  now=$(reference_now)
  end=$("$E2E_PYTHON" -c "print($now + $1)")
  defaults_set tool.focus-timer "{\"json\":{\"timer\":{\"phase\":\"running\",\"duration\":1500,\"endsAt\":$end,\"segmentStart\":$("$E2E_PYTHON" -c "print($end - 1500)")},\"totals\":{\"days\":{}}}}"
}
store_countdown 12
sink_record_start "$E2E_ROOT/chime.wav"
start_tocka
wait_for 30 phase_is finished || fail "the countdown did not finish ($(timer_field timer))"
sleep_until_rung() { wait_for 8 false; } # the chime's 2.4 s and a margin
sleep_until_rung
sink_record_stop
# The chime's span from its first to its last sound (a dropout of a busy machine's output inside
# it leaves the span whole).
eval "$(wav_scan summary "$E2E_ROOT/chime.wav")"
[ "${bursts:-0}" -gt 0 ] || fail "the sink carried no chime"
start=${first_ms%.*}
length=$(( ${last_ms%.*} - start ))
[ "$length" -ge 1800 ] && [ "$length" -le 2800 ] || fail "the chime lasted $length ms, not about 2400 ($(wav_scan bursts "$E2E_ROOT/chime.wav" | head -5 | tr '\n' ';'))"
read -r _ first _ < <(wav_scan spectrum "$E2E_ROOT/chime.wav" --freq 880 --from-ms "$start" --to-ms $((start + 300)))
read -r _ second _ < <(wav_scan spectrum "$E2E_ROOT/chime.wav" --freq 659.25 --from-ms $((start + 330)) --to-ms $((start + 900)))
read -r _ early _ < <(wav_scan spectrum "$E2E_ROOT/chime.wav" --freq 659.25 --from-ms "$start" --to-ms $((start + 300)))
"$E2E_PYTHON" -c "import sys; sys.exit(0 if $first > 0.3 and $second > 0.2 and $early < 0.05 else 1)" ||
  fail "the chime's tones: 880 Hz share $first in its first 0.3 s, 659 Hz share $early before and $second after 0.32 s"
total=$(today_total)
counted_today "$total" || fail "today's total is $total after the end"
hear_live_item "Start Focus (50 min)" || fail "the finished countdown's menu was not heard"
grep -q 'Focus Done · Start Again$' "$E2E_ROOT/focus.log" || fail "the live item was heard as $(cat "$E2E_ROOT/focus.log")"
pass "the end chimes (880 Hz, then 659 Hz, $length ms), counts $total s and reads \"Focus Done · Start Again\""
stop_tocka

store_countdown -60
sink_record_start "$E2E_ROOT/late.wav"
start_tocka
wait_for 10 phase_is finished || fail "a countdown that ended before launch is $(timer_field timer.phase)"
wait_for 4 false
sink_record_stop
[ -z "$(wav_scan bursts "$E2E_ROOT/late.wav" | head -1)" ] || fail "a countdown that ended before launch sounded"
total=$(today_total)
counted_today "$total" || fail "an end before launch counted $total s"
pass "an end before launch is finished and counted in silence"
stop_tocka

# ---------------------------------------------------------------- the pane
defaults_set tool.focus-timer "{\"json\":{\"ambientsOn\":[\"brown\",\"rain\"],\"totals\":{\"days\":{\"$(today_key)\":1500}}}}"
start_tocka
open_settings
win="tocka Settings"
if ! ui_find "Focus Timer" --within Sidebar --timeout 2 >/dev/null 2>&1; then
  ui_click "More Tools" --within Sidebar || fail "no \"More Tools\" row in the settings sidebar"
  press_keys asterisk
fi
ui_click "Focus Timer" --within Sidebar --timeout 5 2>/dev/null || type_keys "Focus Timer"
ui_wait "Today: 25 min. Kept on this computer." --within "$win" >/dev/null || fail "the pane shows no \"Today: 25 min\""
screenshot "$E2E_ROOT/focus-pane.png"
cp "$E2E_ROOT/focus-pane.png" /tmp/h26-focus-pane.png 2>/dev/null
scroll_to "Preview now" --role "check box" --within "$win"
ui_click "Preview now" --within "$win" || fail "no \"Preview now\""
wait_for 5 false
sink_record_start "$E2E_ROOT/preview.wav"
wait_for 4 false
sink_record_stop
eval "$(wav_scan summary "$E2E_ROOT/preview.wav")"
# The player's own test measures brown and rain at half level at about 0.049 of full scale.
"$E2E_PYTHON" -c "
import math, sys
rms = ($left_rms + $right_rms) / 2 / 32767
sys.exit(0 if rms > 0 and abs(20 * math.log10(rms / 0.049)) <= 3 else 1)" ||
  fail "the preview's loudness is $left_rms/$right_rms of 32767, not within 3 dB of 0.049"
pass "the preview of brown and rain sounds at the measured loudness"

ui_click "Notes & Tasks" --within Sidebar || fail "no Notes & Tasks row beside Focus Timer in the sidebar"
sink_record_start "$E2E_ROOT/after.wav"
wait_for 1 false
sink_record_stop
eval "$(wav_scan summary "$E2E_ROOT/after.wav" --from-ms 500)"
[ "${bursts:-0}" = 0 ] || fail "the preview still sounds after another pane was chosen ($bursts bursts)"
wait_for 3 sh -c '! pactl list sink-inputs | grep -q "media.name = \"tocka focus\""' ||
  fail "the \"tocka focus\" stream is still open after the preview ended"
pass "choosing another pane ends the preview and closes the stream"
stop_tocka
