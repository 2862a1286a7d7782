#!/usr/bin/env bash
# A recording's preview window, as a user drives it, on a movie made by ffmpeg (quadrants of
# red, lime, blue and yellow, a 440 Hz tone on its first audio track and 880 Hz on its second)
# with a click log holding clicks at (0.9, 0.1) at 5 s and (0.1, 0.9) at 14 s, and a pointer
# resting at (0.8, 0.2) until 8 s, then at (0.2, 0.8) from 10 s:
#  - Play in the Recordings window opens the preview;
#  - trim 2.0–5.0 s by keyboard (Start pushed past End stops at End − 0.2); "Play selection"
#    sounds for 3.0 s ±0.1 on the null sink, then silence;
#  - Save As → MP4: "Saved …mp4", H.264 at the source's size, BT.709, 3.0 s, one AAC track with
#    both tones, the index first, the first picture the source's at 2.0 s;
#  - zoom into clicks at 2×: the frame at 5.5 s of a MOV is the top-right (lime) quarter;
#  - follow the cursor at 2× over 6–12 s: the lime quarter while the pointer rests on it, then the
#    blue one it moved to;
#  - GIF at 15 fps and 800 px: GIFTiming's delays, the last included, loop 0, 800 wide;
#  - "Make a Clip (9:16)" twice: "<name> clip.mp4" and "<name> clip 2.mp4", 1080×1920, the
#    caption on the clipboard, the clip shown in the file manager; the second, over 11–17 s, shows
#    the right half of the picture until the click at 14 s, then the left half;
#  - Share… → Copy File puts a prepared copy of the range on the clipboard as a file a file
#    manager pastes; Share… → Email… hands that file to the mail program as an attachment;
#  - "Post to X": the https handler gets /intent/post?text= with the caption;
#  - Cancel mid-export: "Export cancelled.", the old file byte-identical, no temp left;
#  - rename in the preview: the title follows, movie and log renamed.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

mkdir -p "$recorder_folder"
name="tocka 2026-12-17 at 10.00.00"
movie="$recorder_folder/$name.mov"
ffmpeg -nostdin -v error -y -f lavfi -i \
  "color=c=red:s=640x400:d=20:r=30[a];color=c=lime:s=640x400:d=20:r=30[b];color=c=blue:s=640x400:d=20:r=30[c];color=c=yellow:s=640x400:d=20:r=30[e];[a][b]hstack[t];[c][e]hstack[u];[t][u]vstack" \
  -f lavfi -i "sine=frequency=440:duration=20:sample_rate=48000" -f lavfi -i "sine=frequency=880:duration=20:sample_rate=48000" \
  -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -colorspace bt709 \
  -color_primaries bt709 -color_trc bt709 -c:a aac -ac 2 -movflags frag_keyframe+empty_moov -f mov "$movie" ||
  fail "ffmpeg could not make the test movie"
log="$recorder_folder/.$name.clicks.json"
printf '{"version":1,"duration":20,"width":1280,"height":800,"clicks":[{"t":5,"x":0.9,"y":0.1,"button":"left"},{"t":14,"x":0.1,"y":0.9,"button":"left"}],"cursor":[{"t":0,"x":0.8,"y":0.2},{"t":8,"x":0.8,"y":0.2},{"t":10,"x":0.2,"y":0.8},{"t":20,"x":0.2,"y":0.8}]}' >"$log"

prefs_set "{\"enabled\": true, \"recordingFolder\": \"$recorder_folder\", \"zoomMode\": \"off\", \"zoomScale\": 2.0, \"gifFPS\": 15, \"gifMaxWidth\": 800}"
default_player_install x-scheme-handler/https x-scheme-handler/mailto
file_manager_start
a11y_enable
start_tocka

# ---------------------------------------------------------------- opening from the Recordings window
tray_menu_keys Down Down Down Down Down Down Down Return
ui_wait "1 recording" --within "tocka Recordings" >/dev/null || fail "the Recordings window does not list the movie"
ui_click "Play" --within "tocka Recordings" || fail "no Play button"
preview() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
preview_open() { [ -n "$(preview "$1")" ]; }
wait_for 20 preview_open "$name" || fail "Play opened no preview window titled \"$name\""
ui_wait "20.0s" --within "$name" >/dev/null || fail "the preview does not show the movie's 20.0 s"
pass "Play in the Recordings window opens the preview"
xdotool windowactivate --sync "$(preview "$name")" >/dev/null 2>&1

screenshot "$E2E_ROOT/preview.png"

# ---------------------------------------------------------------- trim by keyboard
ui_click "Start" --role slider --within "$name" || fail "no Start slider"
press_keys End
ui_wait "19.8s" --within "$name" >/dev/null || fail "Start pushed past End did not stop at End − 0.2 (19.8s)"
pass "Start pushed past End stops at End − 0.2"
press_keys Home Prior Prior
ui_wait "2.0s" --within "$name" >/dev/null || fail "Start did not go to 2.0s"
ui_click "End" --role slider --within "$name" || fail "no End slider"
press_keys End
for _ in $(seq 15); do press_keys Next; done
ui_wait "5.0s" --within "$name" >/dev/null || fail "End did not go to 5.0s"
pass "the range is 2.0–5.0 s"

# ---------------------------------------------------------------- play selection
sink_record_start "$E2E_ROOT/selection.wav"
ui_click "Play selection" --within "$name" || fail "no \"Play selection\" button"
sleep 5
sink_record_stop
eval "$(wav_scan summary "$E2E_ROOT/selection.wav")"
# shellcheck disable=SC2154 # set by the summary
awk -v ms="$sounding_ms" 'BEGIN { exit !(ms >= 2900 && ms <= 3100) }' ||
  fail "\"Play selection\" sounded for $sounding_ms ms, not 3.0 s ±0.1"
pass "\"Play selection\" sounds for ${sounding_ms} ms, then silence"

# ---------------------------------------------------------------- Save As → MP4
save_as() { # item index (1 MOV, 2 MP4, 3 GIF), then the file name to type (empty: the proposed one)
  ui_click "Save As…" --within "$name" || fail "no \"Save As…\" button"
  local i
  for ((i = 0; i < $1; i++)); do press_keys Down; done
  press_keys Return
  ui_wait "Save As" --role dialog >/dev/null || fail "no save dialog"
  if [ -n "${2:-}" ]; then press_keys ctrl+a; type_keys "$2"; fi
  press_keys Return
}
status_is() { ui_find "Status: $1" --within "$name" --timeout 2 >/dev/null 2>&1; }
# The whole 20 s again, and "Zoom into clicks" chosen with KEY (Down or Up from where the
# picker stands).
whole_range_zoomed_by() {
  ui_click "Start" --role slider --within "$name" || fail "no Start slider"
  press_keys Home
  ui_click "End" --role slider --within "$name" || fail "no End slider"
  press_keys End
  ui_wait "20.0s" --within "$name" >/dev/null || fail "End did not go back to 20.0s"
  ui_click "Auto zoom" --labelled --within "$name" || fail "no \"Auto zoom\" picker"
  press_keys "$1" Return
  ui_wait "Zoom into clicks" --within "$name" >/dev/null || fail "the picker does not show \"Zoom into clicks\""
}
save_as 2
wait_for 120 status_is "Saved $name.mp4" || fail "the MP4 export did not end in \"Saved $name.mp4\""
mp4="$recorder_folder/$name.mp4"
"$E2E_PYTHON" - "$mp4" "$movie" <<'PY' || fail "the MP4 is not what was asked"
import json, math, struct, subprocess, sys
mp4, src = sys.argv[1], sys.argv[2]
info = json.loads(subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format", mp4],
                                 capture_output=True, check=True).stdout)
v = [s for s in info["streams"] if s["codec_type"] == "video"]
a = [s for s in info["streams"] if s["codec_type"] == "audio"]
assert len(v) == 1 and v[0]["codec_name"] == "h264", v
assert (v[0]["width"], v[0]["height"]) == (1280, 800), (v[0]["width"], v[0]["height"])
assert v[0].get("color_space") == "bt709", v[0].get("color_space")
assert len(a) == 1 and a[0]["codec_name"] == "aac", a
d = float(info["format"]["duration"])
assert abs(d - 3.0) <= 1 / 30 + 0.03, d
data = open(mp4, "rb").read()
assert data.find(b"moov") < data.find(b"mdat"), "the index is not first"
pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", mp4, "-f", "f32le", "-ac", "1", "-ar", "48000", "-"],
                     capture_output=True, check=True).stdout
x = struct.unpack("<%df" % (len(pcm) // 4), pcm)[4800:4800 + 48000]
def level(hz):
    c = 2 * math.cos(2 * math.pi * hz / 48000); s1 = s2 = 0.0
    for v_ in x:
        s1, s2 = v_ + c * s1 - s2, s1
    return 2 * math.sqrt(max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / len(x)
assert level(440) > 0.05 and level(880) > 0.05, (level(440), level(880))
def frame(path, t):
    return subprocess.run(["ffmpeg", "-v", "error", "-ss", str(t), "-i", path, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
f1, f2 = frame(mp4, 0), frame(src, 2.0)
mse = sum((p - q) ** 2 for p, q in zip(f1[::97], f2[::97])) / len(f1[::97])
psnr = 99 if mse == 0 else 10 * math.log10(255 * 255 / mse)
assert psnr >= 40, psnr
print("%.2f s, PSNR %.1f dB" % (d, psnr))
PY
pass "Save As → MP4: h264 1280×800 bt709, 3.0 s, one AAC track with both tones, index first, first frame = the source at 2.0 s"

# ---------------------------------------------------------------- zoom into clicks, MOV
whole_range_zoomed_by Down
save_as 1
wait_for 180 status_is "Saved $name 2.mov" || fail "the zoomed MOV did not end in \"Saved $name 2.mov\" (the proposed name)"
# The colour a movie shows at a time, in a part of its frame (an ImageMagick crop geometry in
# pixels, e.g. 1080x860+0+0): "lime", "red", "blue", "yellow", or else the mean "r g b".
colour_at() { # movie seconds [part]
  local png="$E2E_ROOT/frame.png" red green blue
  ffmpeg -v error -y -ss "$2" -i "$1" -frames:v 1 "$png" || { echo "no frame"; return; }
  [ -n "${3:-}" ] && convert "$png" -gravity NorthWest -crop "$3" +repage "$png"
  read -r red green blue < <(convert "$png" -format "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]" info:)
  awk -v r="$red" -v g="$green" -v b="$blue" 'BEGIN {
    hi = 0.6; lo = 0.15
    if (g > hi && r < lo && b < lo) print "lime"; else if (r > hi && g < lo && b < lo) print "red";
    else if (b > hi && r < lo && g < lo) print "blue"; else if (r > hi && g > hi && b < lo) print "yellow";
    else printf "%s %s %s\n", r, g, b }'
}
seen=$(colour_at "$recorder_folder/$name 2.mov" 5.5)
[ "$seen" = lime ] || fail "the frame at 5.5 s is not the lime quarter magnified (it is $seen)"
pass "zoom into clicks: the frame at 5.5 s is the top-right quarter magnified"

# ---------------------------------------------------------------- follow the cursor, MOV over 6–12 s
ui_click "End" --role slider --within "$name" || fail "no End slider"
press_keys End
for _ in $(seq 8); do press_keys Next; done
ui_wait "12.0s" --within "$name" >/dev/null || fail "End did not go to 12.0s"
ui_click "Start" --role slider --within "$name" || fail "no Start slider"
press_keys Home
for _ in $(seq 6); do press_keys Prior; done
ui_wait "6.0s" --within "$name" >/dev/null || fail "Start did not go to 6.0s"
ui_click "Auto zoom" --labelled --within "$name" || fail "no \"Auto zoom\" picker"
press_keys Down Return
ui_wait "Follow the cursor" --within "$name" >/dev/null || fail "the picker does not show \"Follow the cursor\""
save_as 1 "$recorder_folder/follow.mov"
wait_for 180 status_is "Saved follow.mov" || fail "the MOV following the cursor did not end in \"Saved follow.mov\""
# 7 s of the recording: the pointer rests on the lime quarter; 11.5 s: it moved to the blue one.
seen=$(colour_at "$recorder_folder/follow.mov" 1.0)
[ "$seen" = lime ] || fail "following the cursor, the frame at 7 s is not the lime quarter under the pointer (it is $seen)"
seen=$(colour_at "$recorder_folder/follow.mov" 5.5)
[ "$seen" = blue ] || fail "following the cursor, the frame at 11.5 s is not the blue quarter the pointer moved to (it is $seen)"
pass "follow the cursor: the export shows the quarter under the pointer, before and after it moved"
whole_range_zoomed_by Up

# ---------------------------------------------------------------- GIF
ui_click "Auto zoom" --labelled --within "$name" || fail "no \"Auto zoom\" picker"
press_keys Up Return
ui_click "End" --role slider --within "$name" || fail "no End slider"
press_keys End
for _ in $(seq 18); do press_keys Next; done
ui_wait "2.0s" --within "$name" >/dev/null || fail "End did not go to 2.0s"
save_as 3
wait_for 120 status_is "Saved $name.gif" || fail "the GIF export did not end in \"Saved $name.gif\""
# The End slider moves in hundredths of the movie's own length: 18 pages below its end.
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie")
"$E2E_PYTHON" - "$recorder_folder/$name.gif" "$length" <<'PY' || fail "the GIF's delays, loop or size are wrong"
import sys
data = open(sys.argv[1], "rb").read()
duration = round(float(sys.argv[2]) * 100) / 100 - 18
width = data[6] | data[7] << 8
assert width == 800, width
delays, i = [], data.find(b"\x21\xf9\x04")
while i >= 0:
    delays.append(data[i + 4] | data[i + 5] << 8)
    i = data.find(b"\x21\xf9\x04", i + 1)
def timing(duration, fps):
    step = 1 / min(fps, 50); t = carry = 0.0; out = []
    while True:
        carry += min(duration - t, step)
        n = int(carry * 100 + 0.5)
        n = 2 if n < 3 else n
        out.append(n); carry -= n / 100; t += step
        if not t < duration - 1e-6:
            return out
assert delays == timing(duration, 15), (delays, timing(duration, 15))
j = data.find(b"NETSCAPE2.0")
assert j > 0 and data[j + 13] == 0 and data[j + 14] == 0, "no loop for ever"
print(len(delays), "frames")
PY
pass "GIF: 800 px wide, the delays of its timing (the last included), looping for ever"

# ---------------------------------------------------------------- 9:16 clips, post, share
ui_click "Make a Clip (9:16)" --within "$name" || fail "no \"Make a Clip (9:16)\" button"
wait_for 180 status_is "Clip saved. A caption is on your clipboard." || fail "the first clip was not saved"
wait_for 10 test -s "$recorder_folder/$name clip.mp4" || fail "no \"$name clip.mp4\""
caption=$(xclip -selection clipboard -o 2>/dev/null)
case "$caption" in *" #tocka") ;; *) fail "the clipboard holds \"$caption\", not a caption" ;; esac
ui_click "Post to X" --within "$name" || fail "no \"Post to X\" button"
wait_for 10 status_is "Caption copied. Drag the highlighted file into the post." || fail "Post to X said nothing"
posted() { player_opened | grep -F "https://x.com/intent/post?text=" >/dev/null; }
wait_for 20 posted || fail "the https handler got no post link: $(player_opened)"
"$E2E_PYTHON" - "$(player_opened | grep -F intent/post | head -n 1)" "$caption" <<'PY' || fail "the post link does not carry the caption"
import sys, urllib.parse
q = urllib.parse.parse_qs(urllib.parse.urlsplit(sys.argv[1]).query)
assert q["text"] == [sys.argv[2]], (q, sys.argv[2])
PY
pass "Post to X hands https://x.com/intent/post?text=<caption> to the browser"

# Share the range 0–2.0 s: a prepared copy, not the recording, goes out.
# Qt does not expose popup menus over AT-SPI: the menu is walked with the keyboard, and the item
# highlighted is told by the name a screen reader hears.
share() { # the menu item, its place in the menu
  local i
  wait_for 5 tray_menu_closed || fail "a menu of tocka is still open"
  ui_click "Share…" --within "$name" || fail "no \"Share…\" button"
  wait_for 10 tray_menu >/dev/null || fail "Share… opened no menu"
  ui_focus_listen "$1"
  for ((i = 0; i < $2; i++)); do press_keys Down; done
  ui_focus_heard || fail "item $2 of the Share menu is not \"$1\": $(cat "$E2E_ROOT/focus.log")"
  press_keys Return
}
share "Copy File" 1
wait_for 120 status_is "File copied. Paste it into a folder or a message." || fail "Copy File did not end in \"File copied…\""
uri=$(xclip -selection clipboard -t text/uri-list -o 2>/dev/null | tr -d '\r')
copied=$(xclip -selection clipboard -t x-special/gnome-copied-files -o 2>/dev/null)
[ "$copied" = "copy
$uri" ] || fail "the clipboard's copied-files entry is \"$copied\", not a copy of $uri"
shared=$("$E2E_PYTHON" -c 'import sys, urllib.parse; u = urllib.parse.urlsplit(sys.argv[1]); assert u.scheme == "file"; print(urllib.parse.unquote(u.path))' "$uri") ||
  fail "the clipboard holds no file URI: \"$uri\""
[ "$(basename "$shared")" = "$name.mp4" ] && [ "$(dirname "$shared")" != "$recorder_folder" ] ||
  fail "the copied file is not a prepared copy: $shared"
[ "$(stat -c %a "$(dirname "$shared")")" = 700 ] || fail "the prepared copy's folder is open to others"
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$shared")
awk -v d="$length" 'BEGIN { exit !(d > 1.9 && d < 2.1) }' || fail "the copied file lasts ${length:-nothing} s, not the 2.0 s range"
pass "Share → Copy File: the clipboard holds a file manager's copy of a 2.0 s prepared MP4"
share "Email…" 2
mailed() { player_opened | grep -F "mailto:" >/dev/null; }
wait_for 120 mailed || fail "the mail program was not started: $(player_opened)"
"$E2E_PYTHON" - "$(player_opened | grep -F mailto: | head -n 1)" "$shared" <<'PY' || fail "the mail program did not get the prepared file"
import os, sys, urllib.parse
query = sys.argv[1].split("?", 1)[1]
attached = [urllib.parse.unquote(v) for k, v in (p.split("=", 1) for p in query.split("&")) if k == "attach"]
assert [os.path.realpath(a) for a in attached] == [os.path.realpath(sys.argv[2])], (attached, sys.argv[2])
PY
pass "Share → Email… hands the prepared MP4 to the mail program as an attachment"

# The second clip over 11–17 s: the crop starts at the first click (right) and slides to the
# second (left) a little before 14 s.
ui_click "End" --role slider --within "$name" || fail "no End slider"
press_keys End
ui_click "Start" --role slider --within "$name" || fail "no Start slider"
press_keys Home
for _ in $(seq 11); do press_keys Prior; done
ui_wait "11.0s" --within "$name" >/dev/null || fail "Start did not go to 11.0s"
ui_click "End" --role slider --within "$name" || fail "no End slider"
press_keys End Next Next Next
ui_wait "17.0s" --within "$name" >/dev/null || fail "End did not go to 17.0s"
ui_click "Make a Clip (9:16)" --within "$name" || fail "no \"Make a Clip (9:16)\" button"
wait_for 300 test -s "$recorder_folder/$name clip 2.mp4" || fail "no \"$name clip 2.mp4\""
for clip in "$recorder_folder/$name clip.mp4" "$recorder_folder/$name clip 2.mp4"; do
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$clip")
  [ "$size" = 1080x1920 ] || fail "$(basename "$clip") is $size, not 1080x1920"
done
expected=$("$E2E_PYTHON" -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1]))' "$recorder_folder/$name clip 2.mp4")
shown() { file_manager_calls | grep -F "$expected" >/dev/null; }
wait_for 20 shown || fail "the file manager was not asked to show the clip: $(file_manager_calls)"
pass "two clips \"$name clip.mp4\" and \"$name clip 2.mp4\", 1080×1920, the caption on the clipboard, shown in the file manager"
clip="$recorder_folder/$name clip 2.mp4"
for at in "1.0 lime yellow" "5.0 red blue"; do
  read -r t top bottom <<<"$at"
  seen="$(colour_at "$clip" "$t" 1080x860+0+0) / $(colour_at "$clip" "$t" 1080x860+0+1060)"
  [ "$seen" = "$top / $bottom" ] || fail "the clip at $t s shows $seen (top / bottom), not $top / $bottom"
done
pass "the clip's crop follows the clicks: the right half at 12 s, the left half at 16 s"

# ---------------------------------------------------------------- cancel
keep="$recorder_folder/keep.mov"
printf 'the old file\n' >"$keep"
ui_click "End" --role slider --within "$name" || fail "no End slider"
press_keys End
ui_click "Auto zoom" --labelled --within "$name" || fail "no \"Auto zoom\" picker"
press_keys Down Return
save_as 1 "$keep"
ui_click "Yes" --role "push button" --timeout 10 || fail "no question before replacing keep.mov"
ui_click "Cancel" --role "push button" --within "$name" --timeout 30 || fail "no Cancel while exporting"
wait_for 60 status_is "Export cancelled." || fail "Cancel did not end in \"Export cancelled.\""
[ "$(cat "$keep")" = "the old file" ] || fail "the cancelled export changed keep.mov"
no_temp() { ! ls -A "$recorder_folder" | grep -F ".tmp-" >/dev/null; }
wait_for 10 no_temp || fail "a temp file was left: $(ls -A "$recorder_folder")"
pass "Cancel: \"Export cancelled.\", the old file unchanged, no temp left"

# ---------------------------------------------------------------- rename
ui_click "Name" --role text --within "$name" || fail "no name field"
press_keys ctrl+a
type_keys "demo"
press_keys Return
wait_for 20 preview_open "demo" || fail "the window's title did not follow the rename"
[ -s "$recorder_folder/demo.mov" ] && [ -s "$recorder_folder/.demo.clicks.json" ] && [ ! -e "$movie" ] ||
  fail "the rename did not move movie and log: $(ls -A "$recorder_folder")"
pass "rename in the preview: the title follows, movie and log renamed"

stop_tocka
