#!/usr/bin/env bash
# The screen recorder in one session, as a user drives it:
#  - clicks on an xterm while recording: each logged click's sound is in the movie's audio
#    within 80 ms, taken from the sink's monitor (system audio on) and from tocka's own engine
#    (system audio off); with a microphone hearing a sine tone as the default source and "Record
#    my voice" on, a third track carries the tone;
#  - the finished movie opens in its preview window (not the default player);
#  - the Recordings window: "1 recording", rename (movie and log move), "Show in Files" (a
#    stand-in file manager on the session bus gets the encoded URL), Play (the preview window
#    opens), "Move to Trash" (movie and log in the Trash);
#  - "Record Area…": a 400×300 drag gives a 400×300 movie; Escape or a 60×60 drag gives none;
#  - the Recording pane set to 30 fps and HEVC with the camera bubble (an FFmpeg test pattern
#    for a camera): the bubble sits at the bottom left of the work area, shows in the movie and
#    goes with the stop; the movie is HEVC tagged hvc1 at 30 fps (of a pattern moving at 60).
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

mkdir -p "$recorder_folder"
prefs_set "{\"enabled\": true, \"countdown\": false, \"recordSystemAudio\": true, \"recordMicrophone\": false, \"recordingFPS\": 60, \"codec\": \"h264\", \"cameraBubble\": false, \"recordingFolder\": \"$recorder_folder\"}"
default_player_install video/quicktime
file_manager_start
export TOCKA_CAMERA_PATTERN="testsrc=size=320x240:rate=60"
a11y_enable
start_tocka
start_xterm 60x15+300+200

# Prints "codec_type codec_name codec_tag width height start_time" per stream.
streams_of() {
  ffprobe -v error -show_entries stream=codec_type,codec_name,codec_tag_string,width,height,start_time -of json "$1" |
    "$E2E_PYTHON" -c '
import json, sys
for s in json.load(sys.stdin)["streams"]:
    print(s["codec_type"], s["codec_name"], s.get("codec_tag_string"), s.get("width", "-"), s.get("height", "-"),
          s.get("start_time", "0"))'
}

# Writes audio track N (0 = the first) of a movie to a WAV file.
audio_track() {
  ffmpeg -v error -y -i "$1" -map "0:a:$2" -c:a pcm_s16le -ar 48000 "$3" || fail "could not decode audio track $2 of $1"
}

# Fails unless the clicks the log holds (but the first and the stop) have their sounds in the
# WAV file at one offset, within 80 ms of it each. $3 is the track's start time in the movie;
# $5 and $6 what tocka's log says of its sound output meanwhile: how many sounds it skipped or
# cut short, and the most milliseconds a sound started late. On a starved machine the engine
# starts a sound up to 250 ms late, or else skips it, and says so: a sound may then come that
# late after its click, and as many clicks as were skipped may have none.
clicks_heard() {
  local movie=$1 wav=$2 start=$3 what=$4 skipped=${5:-0} late_ms=${6:-0}
  wav_scan bursts "$wav" --gap-ms 20 >"$wav.bursts"
  "$E2E_PYTHON" - "$(recorder_log_of "$movie")" "$wav.bursts" "$start" "$skipped" "$late_ms" <<'PY' || fail "$what: $(cat "$wav.bursts")"
import json, sys
log = json.load(open(sys.argv[1]))
onsets = [float(line.split()[0]) / 1000 + float(sys.argv[3]) for line in open(sys.argv[2]) if line.strip()]
skipped = int(sys.argv[4])
late = int(sys.argv[5]) / 1000  # how late tocka says it started a sound
clicks = [c["t"] for c in log["clicks"] if c["t"] < log["duration"] - 0.5]
assert len(clicks) >= 3, "only %d clicks logged: %s" % (len(clicks), log["clicks"])
# The first click after a quiet spell wakes the sound output and may be skipped on a starved
# machine. The later ones are heard at one offset (the earliest sound's where some came late):
# within 80 ms where the source reports its latency truly (a starved sound server's monitor has
# been seen to misreport it by ~130 ms).
later = clicks[1:]
offsets = sorted(min((o - t for o in onsets if -0.25 <= o - t <= 0.25 + late), key=abs)
                 for t in later if any(-0.25 <= o - t <= 0.25 + late for o in onsets))
assert offsets or skipped >= len(later), "no sound near any click; clicks at %s, sounds at %s" % (later, onsets)
shift = (offsets[0] if late else offsets[len(offsets) // 2]) if offsets else 0.0
assert abs(shift) <= 0.25, "the sounds come %.0f ms from their clicks" % (1000 * shift)
missing = [t for t in later if not any(-0.080 <= o - t - shift <= 0.080 + late for o in onsets)]
assert len(missing) <= skipped, "clicks at %s s have no sound from 80 ms before the offset (%.0f ms) to %.0f ms after (%d sounds skipped); sounds at %s" % (
    missing, 1000 * shift, 1000 * (0.080 + late), skipped, onsets)
print("offsets ms:", " ".join("%+.0f" % (1000 * o) for o in offsets),
      "(the output fell behind: %d sounds skipped, one %d ms late)" % (skipped, 1000 * late) if skipped or late else "")
PY
}


# Passes when the movie's first audio track (written to NAME.wav) has the clicks' sounds, as
# clicks_heard has it, with what tocka logged since line $mark; LABEL and TRACK name them.
first_track_hears_the_clicks() {
  local movie=$1 name=$2 label=$3 track=$4 start skipped late_ms offsets
  start=$(streams_of "$movie" | awk '$1 == "audio" {print $6; exit}')
  audio_track "$movie" 0 "$E2E_ROOT/$name.wav"
  read -r skipped late_ms < <(sound_output_behind_since "$mark")
  offsets=$(clicks_heard "$movie" "$E2E_ROOT/$name.wav" "$start" "a click is not heard in $track" "$skipped" "$late_ms") || exit 1
  pass "$label: the clicks' sounds are in the movie at one offset, 80 ms apart at most or as late as tocka says it started them ($offsets)"
}

# Four clicks, of which the movie must hold at least the last three. The movie's file exists before
# its first picture, and a click before that picture has no time in the movie and is not logged;
# on a loaded machine that can be the first click.
click_xterm_four_times() {
  local dx
  for dx in -40 -80 0 80; do
    click_at $((XTERM_X + dx)) "$XTERM_Y"
    sleep 0.4 # each click's sound apart from the next
  done
}

# ---------------------------------------------------------------- click sounds, system audio on
mark=$(tocka_log_lines)
recorder_start_full
click_xterm_four_times
movie=$(E2E_KEEP_PREVIEW=1 recorder_stop) || exit 1
[ "$(streams_of "$movie" | awk '{print $1}' | tr '\n' ' ')" = "video audio " ] ||
  fail "with system audio on the movie holds: $(streams_of "$movie")"
first_track_hears_the_clicks "$movie" system-on "system audio on" "the sink monitor's track"

# The finished recording opens in its preview window, not in the default player.
preview_of() { recorder_preview_of "$1"; }
preview_open() { [ -n "$(preview_of "$1")" ]; }
wait_for 20 preview_open "$movie" || fail "the saved movie opened no preview window"
[ -z "$(player_opened)" ] || fail "the saved movie also went to the default player: $(player_opened)"
pass "the saved movie opens in its preview window"
xdotool windowactivate --sync "$(preview_of "$movie")" key --clearmodifiers Escape >/dev/null 2>&1
preview_closed() { [ -z "$(preview_of "$movie")" ]; }
wait_for 10 preview_closed || fail "Escape did not close the preview window"

# ---------------------------------------------------------------- the Recordings window
win="tocka Recordings"
tray_menu_keys Down Down Down Down Down Down Down Return
ui_wait "1 recording" --within "$win" >/dev/null || fail "the Recordings window does not say \"1 recording\""
pass "the Recordings window says \"1 recording\""

name='take #1 50% ?'
renamed="$recorder_folder/$name.mov"
ui_click "Rename" --within "$win" || fail "no Rename button on the recording's card"
ui_wait "Name" --role text --state focused >/dev/null || fail "the rename sheet's name field has no focus"
# A busy machine can garble keys xdotool types with Shift: typed again, as a person would.
name_typed() { [ "$(ui_text "Name" --role text --state focused --timeout 2 2>/dev/null)" = "$name" ]; }
for _ in 1 2 3; do
  press_keys ctrl+a
  type_keys "$name"
  wait_for 5 name_typed && break
done
name_typed || fail "the name field reads \"$(ui_text "Name" --role text --state focused --timeout 2)\", not \"$name\""
press_keys Return
renamed_both() { [ -s "$renamed" ] && [ -s "$(recorder_log_of "$renamed")" ] && [ ! -e "$movie" ] && [ ! -e "$(recorder_log_of "$movie")" ]; }
wait_for 20 renamed_both || fail "the rename did not move movie and log: $(ls -A "$recorder_folder")"
ui_wait "$name" --within "$win" >/dev/null || fail "the card does not show the new name"
pass "rename moves the movie and its click log"

ui_click "Show in Files" --within "$win" || fail "no \"Show in Files\" button"
expected=$("$E2E_PYTHON" -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1]))' "$renamed")
shown() { file_manager_calls | grep -xF "ShowItems	$expected" >/dev/null; }
wait_for 20 shown || fail "the file manager got \"$(file_manager_calls)\", not ShowItems $expected"
pass "\"Show in Files\" asks the file manager to show $expected"

: >"$E2E_ROOT/player.opened"
ui_click "Play" --within "$win" || fail "no Play button"
wait_for 20 preview_open "$renamed" || fail "Play opened no preview window"
pass "Play opens the movie's preview window"
xdotool windowactivate --sync "$(preview_of "$renamed")" key --clearmodifiers Escape >/dev/null 2>&1
preview_gone() { [ -z "$(preview_of "$renamed")" ]; }
wait_for 10 preview_gone || fail "Escape did not close the preview window"

trash="$XDG_DATA_HOME/Trash/files"
ui_click "Delete" --within "$win" || fail "no Delete button"
ui_click "Move to Trash" --role "push button" || fail "no \"Move to Trash\" button to confirm"
trashed() { [ -s "$trash/$name.mov" ] && [ -s "$trash/.$name.clicks.json" ] && [ ! -e "$renamed" ] && [ ! -e "$(recorder_log_of "$renamed")" ]; }
wait_for 20 trashed || fail "movie and log are not in the Trash: $(ls -A "$trash" 2>&1), folder: $(ls -A "$recorder_folder")"
ui_wait "No recordings yet" --within "$win" >/dev/null || fail "the emptied window does not say \"No recordings yet\""
pass "\"Move to Trash\" puts the movie and its click log in the Trash"
recordings_window() { xdotool search --onlyvisible --name "^$win\$" 2>/dev/null | head -n 1; }
recordings_closed() { [ -z "$(recordings_window)" ]; }
xdotool windowactivate --sync "$(recordings_window)" key --clearmodifiers alt+F4 >/dev/null 2>&1
wait_for 10 recordings_closed || fail "the Recordings window did not close"

# ---------------------------------------------------------------- engine tap and microphone
mic_tone_start
mark=$(tocka_log_lines)
recorder_mark
tray_menu_keys Down Down Down Down Down Return
wait_for 15 recorder_panel >/dev/null || fail "\"Record Screen…\" opened no panel"
ui_click "Record system audio" --role "check box" --within "Record Screen" || fail "no \"Record system audio\" switch"
ui_click "Record my voice (microphone)" --role "check box" --within "Record Screen" || fail "no microphone switch"
wait_for 10 prefs_field_is recordSystemAudio false || fail "the panel left recordSystemAudio $(prefs_field recordSystemAudio)"
wait_for 10 prefs_field_is recordMicrophone true || fail "the panel left recordMicrophone $(prefs_field recordMicrophone)"
ui_click "Record Full Screen" --role "push button" --within "Record Screen" || fail "no \"Record Full Screen\" button"
recorder_wait_begun
mic_tone_play 440
click_xterm_four_times
movie=$(recorder_stop) || exit 1
[ "$(streams_of "$movie" | awk '{print $1 "/" $2}' | tr '\n' ' ')" = "video/h264 audio/aac audio/aac " ] ||
  fail "with the microphone on the movie holds: $(streams_of "$movie")"
first_track_hears_the_clicks "$movie" engine-tap "system audio off" "the engine's track"

audio_track "$movie" 1 "$E2E_ROOT/microphone.wav"
# The tone's pitch over the track's sounding part, and how long that lasts.
tone=$("$E2E_PYTHON" - "$E2E_TOOLS" "$E2E_ROOT/microphone.wav" <<'PY'
import math, statistics, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import wavscan
rate, left, _ = wavscan.load(sys.argv[2], False)
block = rate // 20
pitches = []
for start in range(0, len(left) - block + 1, block):
    part = left[start : start + block]
    if min(math.sqrt(sum(s * s for s in half) / len(half)) for half in (part[: block // 2], part[block // 2 :])) < 1000:
        continue  # silent, or where the sound begins or ends
    pitches.append(sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0)) * 10)
print("%.0f %.0f" % (statistics.median(pitches) if pitches else 0, len(pitches) * 50))
PY
) || fail "could not read the microphone track"
read -r hz ms <<<"$tone"
[ "$ms" -ge 1000 ] && [ "$hz" -ge 430 ] && [ "$hz" -le 450 ] ||
  fail "the microphone track does not carry the 440 Hz tone (about $hz Hz for $ms ms)"
pass "\"Record my voice\" adds a third track carrying the tone ($hz Hz for $ms ms)"
mic_tone_stop

# ---------------------------------------------------------------- Record Area…
picker() { xdotool search --onlyvisible --name '^Choose the area to record$' 2>/dev/null | head -n 1; }
picker_gone() { [ -z "$(picker)" ]; }
# The picker holds the keyboard once it is on screen: X input focus is on it.
picker_focused() { local w; w=$(picker); [ -n "$w" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ]; }
drag() {
  pointer_to "$1" "$2"
  xdotool mousedown 1
  pointer_to $((($1 + $3) / 2)) $((($2 + $4) / 2))
  pointer_to "$3" "$4"
  xdotool mouseup 1
}
recorder_mark
tray_menu_keys Down Down Down Down Down Down Return
wait_for 15 picker >/dev/null || fail "\"Record Area…\" showed no area picker"
drag 300 200 700 500
recorder_wait_begun
click_at 500 350
movie=$(recorder_stop) || exit 1
size=$(streams_of "$movie" | awk '$1 == "video" {print $4 "x" $5}')
[ "$size" = 400x300 ] || fail "a 400×300 drag gave a $size movie"
pass "a 400×300 drag gives a 400×300 movie"

recorder_mark
tray_menu_keys Down Down Down Down Down Down Return
wait_for 15 picker >/dev/null || fail "\"Record Area…\" showed no area picker the second time"
wait_for 15 picker_focused || fail "the area picker on screen does not hold the keyboard"
press_keys Escape
wait_for 10 picker_gone || fail "Escape did not close the area picker"
tray_menu_keys Down Down Down Down Down Down Return
wait_for 15 picker >/dev/null || fail "\"Record Area…\" showed no area picker after Escape"
drag 300 200 360 260
wait_for 10 picker_gone || fail "a 60×60 drag did not close the area picker"
# A start would be queued before the menu can open: once the menu shows, none is coming.
tray_menu_keys Escape
wait_for 5 tray_menu_closed || fail "the tray menu stayed open"
[ -z "$(recorder_new_movie)" ] || fail "Escape or a 60×60 drag began $(recorder_new_movie)"
pass "Escape and a 60×60 drag give no movie"

# ---------------------------------------------------------------- Recording pane, camera bubble
open_settings
role=$(sidebar_row_role "Recording") || fail "no \"Recording\" row in the sidebar"
ui_click "Recording" --role "$role" --within Sidebar || fail "could not open the Recording pane"
ui_click "Frame rate" --labelled --within "tocka Settings" || fail "no \"Frame rate\" picker"
press_keys Up Return
wait_for 10 prefs_number_is recordingFPS 30 || fail "choosing 30 fps stored $(prefs_field recordingFPS)"
ui_click "Video format" --labelled --within "tocka Settings" || fail "no \"Video format\" picker"
press_keys Down Return
wait_for 10 prefs_field_is codec '"hevc"' || fail "choosing HEVC stored $(prefs_field codec)"
ui_click "Show the camera bubble" --role "check box" --within "tocka Settings" || fail "no camera bubble switch"
wait_for 10 prefs_field_is cameraBubble true || fail "the camera switch stored $(prefs_field cameraBubble)"
close_settings
pass "the Recording pane stores 30 fps, HEVC and the camera bubble"

bubble() { xdotool search --onlyvisible --name '^Camera$' 2>/dev/null | head -n 1; }
bubble_gone() { [ -z "$(bubble)" ]; }
recorder_start_full
wait_for 15 bubble >/dev/null || fail "no camera bubble while recording (log: $TOCKA_LOG)"
read -r wx wy ww wh < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g' | awk '{print $1, $2, $3, $4}')
eval "$(xdotool getwindowgeometry --shell "$(bubble)")"
# shellcheck disable=SC2153 # X, Y, WIDTH, HEIGHT come from xdotool
[ "$X" = $((wx + 24)) ] && [ $((Y + HEIGHT)) = $((wy + wh - 24)) ] ||
  fail "the bubble is at $X,$Y ${WIDTH}x$HEIGHT; the work area is $wx,$wy ${ww}x$wh"
pass "the camera bubble sits at the bottom left of the work area ($X,$Y)"
bx=$((X + WIDTH / 2)) by=$((Y + HEIGHT / 2))
sleep 1.5 # a stretch of movie with the bubble in it
movie=$(recorder_stop) || exit 1
wait_for 15 bubble_gone || fail "the camera bubble stayed after the stop"
pass "the camera bubble goes with the stop"

# Frames are written when the screen changed, at most at the rate asked for; the camera's
# pattern changes it 60 times a second. So the movie has at most 30 frames a second (the last
# frame, written again at the stop time, aside), and on a busy machine still a third of them.
read -r kind codec tag width height _ < <(streams_of "$movie")
[ "$kind/$codec/$tag" = "video/hevc/hvc1" ] || fail "the pane's choices gave $kind $codec ($tag)"
rate=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$movie" | sort -n | head -n -1 |
  awk 'NR == 1 { first = $1 } { last = $1; n++ } END { if (n > 1) printf "%.2f", (n - 1) / (last - first); else print 0 }')
awk -v r="$rate" 'BEGIN { exit !(r >= 10 && r <= 30.5) }' ||
  fail "the HEVC movie has $rate frames a second of a screen changing 60 times a second: not a 30 fps movie"
pass "30 fps and HEVC give an hvc1 movie at 30 fps (${width}x$height, $rate frames a second of a 60 fps pattern)"

ffmpeg -v error -y -ss 1 -i "$movie" -frames:v 1 "$E2E_ROOT/bubble-frame.png" || fail "could not take a frame of $movie"
# The test pattern is many bright colours; the bare desktop beside it is one.
colours_at() {
  convert "$E2E_ROOT/bubble-frame.png" -crop "120x120+$(($1 - 60))+$(($2 - 60))" -colors 16 -unique-colors txt:- 2>/dev/null | grep -c '#'
}
inside=$(colours_at "$bx" "$by") beside=$(colours_at $((bx + 400)) "$by")
[ "$inside" -ge 6 ] && [ "$beside" -le 2 ] ||
  fail "the movie shows $inside colours where the bubble was and $beside beside it"
pass "the camera bubble is in the movie ($inside colours where it was, $beside beside it)"
