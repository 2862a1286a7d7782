#!/usr/bin/env bash
# Clicks go on sounding when the sound server goes away and comes back, and are counted even
# with no sound server at all.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

# Clicks once and records it; fails unless it makes a sound louder than a whisper.
click_sounds() {
  sink_record_start "$E2E_ROOT/$1.wav"
  xdotool click 1
  sleep 1.0
  sink_record_stop
  local found
  mapfile -t found < <(wav_scan bursts "$E2E_ROOT/$1.wav")
  [ "${#found[@]}" -ge 1 ] || fail "$2 made no sound"
  local peak
  read -r _ _ peak _ <<<"${found[0]}"
  [ "$peak" -gt 3000 ] || fail "$2 is barely audible (peak $peak)"
}
left_clicks() { stats_get day left 2>/dev/null || echo 0; }
counted() { [ "$(left_clicks)" -ge "$1" ]; }

# ---------------------------------------------------------------- killed and started again
prefs_set '{"releaseVolume": 0}'
start_tocka
pointer_to 640 400
click_sounds before "a click"
pulse_kill
xdotool click 1 # no server: nothing to hear, still counted
pulse_start_again
click_sounds after "the first click after the sound server came back"
tocka_running || fail "tocka ended when its sound server went away"
stop_tocka
wait_for 10 counted 3 || fail "tocka counted $(left_clicks) of 3 clicks"
pass "after the sound server was killed and started again the next click sounds; all 3 were counted"

# ---------------------------------------------------------------- no sound server at all
before=$(left_clicks)
PULSE_SERVER="unix:$E2E_ROOT/no-such-server" SDL_AUDIODRIVER=dummy start_tocka
pointer_to 640 400
for _ in 1 2 3; do xdotool click 1; sleep 0.3; done
wait_for 10 tocka_log_has "tocka: no sound server answered" ||
  fail "no log line says why clicks are silent: $(cat "$TOCKA_LOG")"
stop_tocka
wait_for 10 counted $((before + 3)) || fail "without a sound server tocka counted $(($(left_clicks) - before)) of 3 clicks"
pass "without a sound server clicks are counted, played through the fallback, and the log says so"
