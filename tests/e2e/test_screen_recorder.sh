#!/usr/bin/env bash
# A whole screen recording as a user makes it: the tray menu's "Record Screen…" (and Return on
# the new-recording panel when there is one), the 3-2-1 countdown, clicks on an xterm while it
# records, then the tray menu's stop item. The movie must be an H.264 1280×800 BT.709 picture
# followed by AAC 48 kHz stereo, and its hidden click log must hold the clicks made on the
# xterm at their places.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

prefs_set "{\"enabled\": true, \"countdown\": true, \"recordSystemAudio\": true, \"recordMicrophone\": false, \"recordingFPS\": 30, \"recordingFolder\": \"$recorder_folder\"}"
a11y_enable
start_tocka
start_xterm 60x15+300+200

countdown_window() { xdotool search --name '^Countdown$' 2>/dev/null | head -1; }
# Looked up once: the window may go between two lookups, and xwininfo without an id waits for
# someone to click a window.
countdown_shown() {
  local w
  w=$(countdown_window)
  [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q IsViewable
}
countdown_gone() { ! countdown_shown; }

# "Record Screen…" comes after the engine switch, the sound, haptics and ripple.
recorder_mark
tray_menu_keys Down Down Down Down Down Return
if ! wait_for 4 countdown_shown && wait_for 10 recorder_panel; then
  # The new-recording panel: its default button starts the recording.
  xdotool windowactivate --sync "$(recorder_panel)" >/dev/null 2>&1
  press_keys Return
  wait_for 4 countdown_shown || ui_click "Record Full Screen" || fail "no \"Record Full Screen\" button on the panel"
fi
wait_for 15 countdown_shown || fail "no countdown after Record Screen…"
pass "Record Screen… shows the countdown"
wait_for 15 countdown_gone || fail "the countdown stayed up"

# Clicks on the xterm while it records, at known places. The movie file appears when the
# capture starts, a moment before its first frame, and presses before that frame are not
# logged (nothing on the screen says when it came): the three clicks go twice, and the last
# three must be in the log.
recorder_wait_begun
read -r x0 y0 < <(window_center "$XTERM_WIN")
for dx in -60 0 60 -60 0 60; do click_at $((x0 + dx)) "$y0"; done

# The stop item takes the place of "Record Screen…".
tray_menu_keys Down Down Down Down Down Return
file=$(recorder_wait_saved) || exit 1
pass "stopping from the tray saved $(basename "$file")"

probe=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,color_space,color_primaries,color_transfer,sample_rate,channels -of json "$file") ||
  fail "ffprobe could not read $file"
"$E2E_PYTHON" - "$probe" <<'PY' || fail "the movie's streams are not as expected: $probe"
import json, sys
streams = json.loads(sys.argv[1])["streams"]
video, audio = streams[0], streams[1]
assert video["codec_type"] == "video" and video["codec_name"] == "h264", video
assert (video["width"], video["height"]) == (1280, 800), video
assert video.get("color_space") == "bt709" and video.get("color_primaries") == "bt709", video
assert audio["codec_type"] == "audio" and audio["codec_name"] == "aac", audio
assert audio["sample_rate"] == "48000" and audio["channels"] == 2, audio
PY
pass "the movie is H.264 1280×800 BT.709, then AAC 48 kHz stereo"

log=$(recorder_log_of "$file")
"$E2E_PYTHON" - "$log" "$x0" "$y0" <<'PY' || fail "the click log does not hold the three clicks: $(cat "$log")"
import json, sys
log = json.load(open(sys.argv[1]))
x0, y0 = float(sys.argv[2]), float(sys.argv[3])
clicks = [c for c in log["clicks"] if c["button"] == "left" and abs(c["y"] - y0 / 800) < 0.01]
assert len(clicks) >= 3, clicks  # the tray click that stops is elsewhere
expected = [((x0 + dx) / 1280, y0 / 800) for dx in (-60, 0, 60)]
for (ex, ey), c in zip(expected, clicks[-3:]):
    assert abs(c["x"] - ex) < 0.01 and abs(c["y"] - ey) < 0.01, (c, ex, ey)
    assert 0 <= c["t"] <= log["duration"], c
assert (log["width"], log["height"]) == (1280, 800), log
PY
pass "the click log holds the clicks at their places and times"
