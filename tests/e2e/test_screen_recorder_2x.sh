#!/usr/bin/env bash
# An area recording on a screen at twice the scale (the session's screen is 2560×1600 pixels,
# tocka runs with QT_SCALE_FACTOR=2; ctest gives this test E2E_SCALE=2), as a user makes it:
# "Record an Area…" on the Record Screen panel, a drag of 800×600 points at (300, 150), the
# countdown and the camera bubble (an FFmpeg test pattern for a camera), then the tray's stop.
#  - the area picker covers the screen exactly;
#  - the countdown is centred on the area, the bubble 24 points in from its bottom-left corner;
#  - the movie is 1600×1200 and shows exactly that region: four plain windows of known colours
#    fill it, a fifth of another colour surrounds it.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

[ "${E2E_SCALE:-1}" = 2 ] || fail "this test needs a session at E2E_SCALE=2 (ctest sets it), not ${E2E_SCALE:-1}"

mkdir -p "$recorder_folder"
prefs_set "{\"enabled\": true, \"countdown\": true, \"cameraBubble\": true, \"recordSystemAudio\": false, \"recordMicrophone\": false, \"recordingFPS\": 30, \"codec\": \"h264\", \"recordingFolder\": \"$recorder_folder\"}"
export TOCKA_CAMERA_PATTERN="testsrc=size=320x240:rate=30"
a11y_enable
start_tocka

# The area in pixels: (600, 300) to (2200, 1500). Red, green, blue and yellow quarters fill it;
# magenta reaches 100 pixels past it on every side.
plain_windows 500,200,1800,1400,ff00ff 600,300,800,600,ff0000 1400,300,800,600,00ff00 \
  600,900,800,600,0000ff 1400,900,800,600,ffff00

# Prints "X Y W H" of a window as the X server has it.
geometry_of() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2}
    END { if (w == "") exit 1; print x, y, w, h }'
}
picker() { xdotool search --onlyvisible --name '^Choose the area to record$' 2>/dev/null | head -n 1; }
countdown() { xdotool search --onlyvisible --name '^Countdown$' 2>/dev/null | head -n 1; }
bubble() { xdotool search --onlyvisible --name '^Camera$' 2>/dev/null | head -n 1; }

recorder_mark
tray_menu_keys Down Down Down Down Down Return
wait_for 15 recorder_panel >/dev/null || fail "\"Record Screen…\" opened no panel"
screenshot "$E2E_ROOT/record-screen-2x.png"
ui_click "Record an Area…" --role "push button" --within "Record Screen" || fail "no \"Record an Area…\" button"
wait_for 15 picker >/dev/null || fail "\"Record an Area…\" showed no area picker"
read -r px py pw ph < <(geometry_of "$(picker)")
[ "$px $py $pw $ph" = "0 0 2560 1600" ] || fail "the area picker covers $px,$py ${pw}x$ph of a 2560×1600 screen"
pass "the area picker covers the 2560×1600 screen exactly"

pointer_to 600 300
xdotool mousedown 1
pointer_to 1400 900
pointer_to 2200 1500
xdotool mouseup 1
pointer_to 100 100 # the pointer's picture stays out of the area

wait_for 15 countdown >/dev/null || fail "no countdown after the drag"
read -r cx cy cw ch < <(geometry_of "$(countdown)")
[ "$cw $ch" = "360 360" ] && [ $((cx + cw / 2)) = 1400 ] && [ $((cy + ch / 2)) = 900 ] ||
  fail "the countdown is at $cx,$cy ${cw}x$ch; centred on the area it would be 1220,720 360x360"
pass "the countdown (180 points) is centred on the area"

wait_for 20 bubble >/dev/null || fail "no camera bubble while recording (log: $TOCKA_LOG)"
read -r bx by bw bh < <(geometry_of "$(bubble)")
# 24 points = 48 pixels in from the area's left edge (600) and bottom edge (1500).
[ "$bw $bh" = "360 360" ] && [ "$bx" = 648 ] && [ $((by + bh)) = 1452 ] ||
  fail "the bubble is at $bx,$by ${bw}x$bh; 24 points in from the area's bottom-left it would be 648,1092 360x360"
pass "the camera bubble sits 24 points in from the area's bottom-left corner"

recorder_wait_begun
sleep 1.5 # a stretch of movie with the bubble in it
movie=$(recorder_stop) || exit 1
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$movie")
[ "$size" = 1600x1200 ] || fail "an 800×600 drag at 2x gave a $size movie"
pass "an 800×600-point drag gives a 1600×1200 movie"

frame="$E2E_ROOT/area-2x.png"
# A second in: later, the tray menu that stops the recording shows in the area's corner.
ffmpeg -v error -y -ss 1 -i "$movie" -frames:v 1 "$frame" || fail "could not take a frame of $movie"
# Each sample: where (movie pixels) and the colour the screen has there. The bubble covers
# 48..408 × 792..1152 of the movie.
"$E2E_PYTHON" - "$frame" <<'PY' || fail "the movie does not show exactly the dragged region (frame: $frame)"
import subprocess, sys
frame = sys.argv[1]
colours = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0),
           "magenta": (255, 0, 255)}
samples = [((2, 2), "red"), ((1597, 2), "green"), ((2, 1197), "blue"), ((1597, 1197), "yellow"),
           ((400, 300), "red"), ((1200, 300), "green"), ((600, 1000), "blue"), ((1200, 900), "yellow"),
           ((797, 2), "red"), ((802, 2), "green"), ((2, 597), "red"), ((2, 602), "blue")]
def pixel(x, y):
    out = subprocess.run(["convert", frame, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         check=True, capture_output=True, text=True).stdout
    rgb = out.splitlines()[1].split("(")[1].split(")")[0].split(",")[:3]
    return tuple(int(float(v)) for v in rgb)
wrong = []
for (x, y), name in samples:
    got = pixel(x, y)
    nearest = min(colours, key=lambda c: sum((a - b) ** 2 for a, b in zip(colours[c], got)))
    if nearest != name:
        wrong.append("(%d, %d) is %s %s, not %s" % (x, y, nearest, got, name))
assert not wrong, "; ".join(wrong)
PY
pass "the movie shows exactly the dragged region: its quarters' colours to its edges, none of the surround"

# The bubble's pattern is many colours; the blue beside it is one.
colours_at() {
  convert "$frame" -crop "120x120+$(($1 - 60))+$(($2 - 60))" -colors 16 -unique-colors txt:- 2>/dev/null | grep -c '#'
}
inside=$(colours_at 228 972) beside=$(colours_at 700 1000)
[ "$inside" -ge 6 ] && [ "$beside" -le 2 ] ||
  fail "the movie shows $inside colours where the bubble was and $beside beside it"
pass "the camera bubble is in the movie at its place ($inside colours there, $beside beside it)"
