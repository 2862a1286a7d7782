#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# What a screen recording costs, tocka against `ffmpeg -f x11grab` with libx264 (preset
# veryfast) at the same bit rate, the same key frame interval and PulseAudio's sink monitor as
# its audio, both recording the whole 1280x800 screen at 60 fps at the same time in one private
# session:
#   1. moving: a full-screen test pattern (ffplay of lavfi testsrc2 at 60 fps) for SECONDS;
#   2. still: the empty desktop for SECONDS, with one click on it halfway.
#
#   bench/e2e/recorder.sh [BUILD_DIR]          (default: build)
#   SECONDS_EACH=10 bench/e2e/recorder.sh build
#
# Prints one row per recorder and phase: CPU seconds (utime + stime, from just before the start
# to the saved movie) per second of movie, frames in the movie and per second, distinct frames
# (those that differ from the one before: changes of the screen caught) and per second, the
# movie's length; then the ratios of tocka to the peer. tocka writes a frame only when the
# screen changed, the peer 60 a second whatever happens, so distinct frames compare what each
# caught of a pattern that the player may show at less than 60 fps on a busy machine. For the
# click of the still phase: how long after its sound each movie first shows its ripple.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 600 "$@"
seconds=${SECONDS_EACH:-10}
fps=60
# tocka's own rate for 1280x800 at 60 fps in H.264: 0.07 bits per pixel and frame.
bitrate=4300800

recorder_folder="$E2E_ROOT/recordings"
mkdir -p "$recorder_folder"
prefs_set "{\"enabled\": true, \"countdown\": false, \"recordSystemAudio\": true, \"recordMicrophone\": false, \"recordingFPS\": $fps, \"codec\": \"h264\", \"cameraBubble\": false, \"recordingFolder\": \"$recorder_folder\", \"shortcuts\": [{\"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\", \"button\": \"other\", \"count\": 3, \"windowMs\": 700, \"action\": \"toggleRecording\", \"enabled\": true}]}"
start_tocka
stop_keeper_stream

# The click shortcut that starts and stops a recording: three middle clicks (the pattern's
# player takes right clicks as seeks).
toggle_recording() { xdotool click --repeat 3 --delay 120 2; }

# "frames duration distinct" of a movie's video; distinct: the frames left when those that
# repeat the one before (a screen that did not change) are dropped.
video_of() {
  local distinct
  distinct=$(ffmpeg -v info -i "$1" -map 0:v:0 -vf mpdecimate -f null - 2>&1 | grep -o 'frame= *[0-9]*' | tail -n 1 | tr -dc 0-9)
  echo "$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets:format=duration \
    -of default=noprint_wrappers=1:nokey=1 "$1" | tr '\n' ' ') $distinct"
}

# The peer in the background; its CPU (children's user + system time) goes to $1.cpu.
peer_start() {
  local out=$1
  bash -c '"$@" </dev/null; times' peer \
    ffmpeg -v error -y -f x11grab -framerate "$fps" -video_size 1280x800 -draw_mouse 1 -i "$DISPLAY" \
    -f pulse -i "$E2E_SINK.monitor" -t "$seconds" \
    -c:v libx264 -preset veryfast -b:v "$bitrate" -g $((2 * fps)) -pix_fmt yuv420p \
    -c:a aac -b:a 192k -ar 48000 -ac 2 "$out" >"$out.times" 2>>"$E2E_LOG_DIR/peer.log" &
  peer_pid=$!
}
peer_cpu() {
  # The second line of `times`: the children's user and system time, "XmY.YYYs XmY.YYYs".
  sed -n 2p "$1.times" | awk '{
    n = split($1 " " $2, t, " "); s = 0
    for (i = 1; i <= n; i++) { split(t[i], p, "m"); sub(/s$/, "", p[2]); s += p[1] * 60 + p[2] }
    print s }'
}

# One phase: both record at once; prints the two rows.
phase() {
  local name=$1 ticks0 ticks1 movie frames duration distinct cpu peer_frames peer_duration peer_distinct
  peer_start "$E2E_ROOT/peer-$name.mov"
  ticks0=$(cpu_ticks "$TOCKA_PID") || fail "tocka is gone"
  recorder_mark
  toggle_recording
  recorder_wait_begun
  if [ "$name" = still ]; then
    # Halfway, a click on the bare desktop: its sound and its ripple, in both movies.
    sleep "$(awk -v s="$seconds" 'BEGIN { print s / 2 - 0.5 }')"
    pointer_to 640 400
    sleep 0.5
    xdotool click 1
    pointer_to "$XTERM_X" "$XTERM_Y"
    sleep "$(awk -v s="$seconds" 'BEGIN { print s / 2 }')"
  else
    sleep "$seconds"
  fi
  toggle_recording
  movie=$(recorder_wait_saved) || exit 1
  ticks1=$(cpu_ticks "$TOCKA_PID") || fail "tocka is gone"
  wait "$peer_pid" || fail "the peer ffmpeg failed: $(tail -n 5 "$E2E_LOG_DIR/peer.log")"
  read -r frames duration distinct < <(video_of "$movie")
  read -r peer_frames peer_duration peer_distinct < <(video_of "$E2E_ROOT/peer-$name.mov")
  cpu=$(awk -v a="$ticks0" -v b="$ticks1" -v t="$(getconf CLK_TCK)" 'BEGIN { print (b - a) / t }')
  row "tocka" "$name" "$cpu" "$frames" "$duration" "$distinct"
  row "ffmpeg-x11grab" "$name" "$(peer_cpu "$E2E_ROOT/peer-$name.mov")" "$peer_frames" "$peer_duration" "$peer_distinct"
  [ "$name" = still ] || return 0
  read -r _ _ ripple < <("$E2E_PYTHON" "$here/ripple_offset.py" "$movie" 640 400 $((seconds / 2 - 1))) ||
    fail "no click sound and ripple in tocka's movie"
  read -r _ _ peer_ripple < <("$E2E_PYTHON" "$here/ripple_offset.py" "$E2E_ROOT/peer-$name.mov" 640 400 $((seconds / 2 - 1))) ||
    fail "no click sound and ripple in the peer's movie"
  echo "click sound to first ripple frame: tocka $ripple ms, ffmpeg-x11grab $peer_ripple ms"
}
row() {
  awk -v who="$1" -v what="$2" -v cpu="$3" -v f="$4" -v d="$5" -v u="$6" \
    'BEGIN { printf "%-15s %-7s %10.3f %8d %8.1f %8d %8.1f %8.2f\n", who, what, cpu / d, f, f / d, u, u / d, d }' | tee -a "$E2E_ROOT/rows"
}

# The clicks of the shortcut land on an xterm in the corner when the pattern is gone (a middle
# click on the bare desktop opens the window manager's menu); it blinks nothing.
start_xterm 20x3-0-0
printf '%-15s %-7s %10s %8s %8s %8s %8s %8s\n' recorder screen "cpu s/s" frames fps distinct "dist/s" "movie s"

ffplay -v error -an -noborder -left 0 -top 0 -x 1280 -y 800 -window_title pattern \
  -f lavfi "testsrc2=size=1280x800:rate=$fps" >>"$E2E_LOG_DIR/ffplay.log" 2>&1 &
pattern=$!
_e2e_started_pids+=("$pattern")
pattern_shown() { xdotool search --onlyvisible --name '^pattern$' >/dev/null 2>&1; }
wait_for 20 pattern_shown || fail "the moving pattern did not show"
pointer_to "$XTERM_X" "$XTERM_Y"
phase moving

kill -KILL "$pattern"
pattern_gone() { ! pattern_shown; }
wait_for 20 pattern_gone || fail "the moving pattern did not go"
phase still

awk '{ cpu[$1 " " $2] = $3; rate[$1 " " $2] = $7 }
  END {
    printf "moving: CPU per second of movie %.2fx the peer\047s, distinct frames per second %.2fx\n", cpu["tocka moving"] / cpu["ffmpeg-x11grab moving"], rate["tocka moving"] / rate["ffmpeg-x11grab moving"]
    printf "still:  CPU per second of movie %.2fx the peer\047s\n", cpu["tocka still"] / cpu["ffmpeg-x11grab still"]
  }' "$E2E_ROOT/rows"
stop_tocka
