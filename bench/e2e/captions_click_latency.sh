#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# Click-to-sound latency while tocka transcribes a recording, against the same with no job, in
# one private X session: XTest clicks on the empty desktop to the first sound on the null sink
# (onset_latency.py and xsend.py, as bench/e2e/click_latency.sh), first idle, then while the
# preview's "Transcribe" runs on a movie of several minutes of flite speech (voice slt), then
# idle again after the job ended. The CPU each of tocka's threads used during the clicks is
# printed too.
#
#   bench/e2e/captions_click_latency.sh [BUILD_DIR]      (default: build)
#   COUNT=150 INTERVAL=0.25 MINUTES=4 bench/e2e/captions_click_latency.sh build
#
# Target: the median during the job at most 1.1x the idle median (both idle rounds together).
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 2400 "$@"
count=${COUNT:-150}
interval=${INTERVAL:-0.25}
minutes=${MINUTES:-4}
out="$E2E_ROOT/latency"
mkdir -p "$out" "$recorder_folder"
command -v flite >/dev/null || fail "flite is needed (scripts/setup-deps)"

# A recording of a few minutes of speech (the job must outlast the clicks).
text=$("$E2E_PYTHON" - "$minutes" <<'PY'
import sys
s = ["the morning train was late again so we walked along the river to the old bridge.",
     "she opened the window and listened to the rain falling on the garden.",
     "my brother likes to cook dinner for the whole family on sunday evenings.",
     "please remember to close the door and turn off the lights when you leave.",
     "a cold wind came down from the hills and the leaves began to fall."]
words, out, i = 0, [], 0
while words < float(sys.argv[1]) * 150:
    out.append(s[(i * 3) % len(s)]); words += len(out[-1].split()); i += 1
print(" ".join(out))
PY
)
flite -voice slt -t "$text" -o "$E2E_ROOT/speech.wav" || fail "flite could not speak"
name="tocka 2026-12-17 at 10.00.00"
movie="$recorder_folder/$name.mov"
ffmpeg -nostdin -v error -y -f lavfi -i "color=c=gray:size=640x400:rate=30" -i "$E2E_ROOT/speech.wav" -shortest \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ar 48000 "$movie" || fail "ffmpeg could not make the movie"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie")

prefs_set "{\"releaseVolume\": 0, \"enabled\": true, \"recordingFolder\": \"$recorder_folder\"}"
defaults_set tool.auto-captions '{"json":{"enabled":true,"burnIn":false,"style":"classic","localeID":null}}'
a11y_enable
start_tocka
sleep 1

keep() { # NAME: keeps this run's send log and capture under NAME
  mv "$out/send.log" "$out/send-$1.log"
  mv "$out/capture.raw" "$out/capture-$1.raw"
}
results="$out/rows.txt"
: >"$results"
measure() { # NAME LABEL
  "$E2E_PYTHON" "$here/onset_latency.py" --out "$out" --label "click=$2" -- \
    "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks 640 500 "$count" --interval "$interval" \
    --log "$out/send.log" | tee -a "$results" || fail "the measurement ($2) failed"
  keep "$1"
}

echo "movie: $duration s of speech; clicks: $count, $interval s apart; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %5s %6s %8s %8s %8s %8s\n' source events misses median p95 min max
measure idle-before "tocka idle (before)"

# The job: Recordings window, Play, then the preview's "Transcribe".
tray_menu_keys Down Down Down Down Down Down Down Return
ui_wait "1 recording" --within "tocka Recordings" >/dev/null || fail "the Recordings window does not list the movie"
ui_click "Play" --within "tocka Recordings" || fail "no Play button"
preview() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
preview_open() { [ -n "$(preview "$1")" ]; }
wait_for 20 preview_open "$name" || fail "Play opened no preview window"
ui_click "Transcribe" --role "push button" || fail "no \"Transcribe\" in the preview's strip"
transcribing() { ui_find "Transcribing on this computer…" --timeout 1 >/dev/null 2>&1; }
wait_for 120 transcribing || fail "the preview shows no transcription running (log: $TOCKA_LOG)"
# Out of the clicks' way: the preview minimised, the Recordings window closed.
xdotool windowminimize "$(preview "$name")" 2>/dev/null
recordings=$(xdotool search --onlyvisible --name '^tocka Recordings$' 2>/dev/null | head -n 1)
[ -z "$recordings" ] || xdotool windowclose "$recordings" 2>/dev/null || true
sleep 1
ticks=$(thread_ticks "$TOCKA_PID")
t0=$EPOCHREALTIME
measure job "tocka during a job"
busy=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
echo "threads' CPU during the clicks: $(thread_cpu "$ticks" "$TOCKA_PID" "$busy")"
if transcribing; then echo "the job was still running after the clicks (good)"
else echo "WARNING: the job ended before the clicks did; MINUTES should be larger"; fi

ui_wait "Captions saved (.srt)" --timeout 3600 >/dev/null || fail "the job never ended (log: $TOCKA_LOG)"
measure idle-after "tocka idle (after)"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

"$E2E_PYTHON" - "$results" <<'PY'
import re, statistics, sys
rows, jitter = {}, []
for line in open(sys.argv[1]):
    m = re.match(r"(tocka [a-z ()]+?)\s+(\d+)\s+(\d+)\s+(-?[\d.]+)\s+(-?[\d.]+)", line)
    if m: rows[m.group(1)] = (float(m.group(4)), float(m.group(5)))
    j = re.search(r"arrives ([\d.]+) ms", line)
    if j: jitter.append(float(j.group(1)))
idle = [v[0] for k, v in rows.items() if "idle" in k]
job = rows.get("tocka during a job")
if idle and job is not None:
    base = statistics.median(idle)
    line = "median during the job %.1f ms, idle %.1f ms (difference %+.1f ms; clock error about %.1f ms)" % (
        job[0], base, job[0] - base, statistics.median(jitter) if jitter else 0)
    if base >= 1.0:
        ratio = job[0] / base
        line += ": %.2fx (target <= 1.1x: %s)" % (ratio, "met" if ratio <= 1.1 else "MISSED")
    else:
        line += ": the idle median is below the clock's resolution, so a ratio says nothing; compare the difference"
    print(line)
PY
PY
stop_tocka
