#!/usr/bin/env bash
# The recordings folder renamed while a recording runs, with "Record my voice" on and only the
# output's monitor for a source (no microphone):
#  - the new-recording panel says "No microphone found" under the voice checkbox;
#  - the movie is finished in the renamed folder (one movie, no copy made in a new folder of the
#    old name), its click log beside it, and an alert says where: "Saved to <folder> (the
#    folder was renamed)";
#  - the movie decodes without an error, has no voice track, and the log says once that no
#    microphone was found.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

pactl set-default-source "$E2E_SINK.monitor" || fail "could not make the sink's monitor the default source"
mkdir -p "$recorder_folder"
prefs_set "{\"enabled\": true, \"countdown\": false, \"recordSystemAudio\": true, \"recordMicrophone\": true, \"cameraBubble\": false, \"recordingFPS\": 30, \"recordingFolder\": \"$recorder_folder\"}"
a11y_enable
start_tocka

recorder_mark
tray_menu_keys Down Down Down Down Down Return
wait_for 15 recorder_panel >/dev/null || fail "\"Record Screen…\" opened no panel"
ui_wait "No microphone found" --within "Record Screen" ||
  fail "the panel does not say that there is no microphone"
ui_has_state "Record my voice (microphone)" checked --role "check box" --within "Record Screen" ||
  fail "the voice checkbox is not ticked as the preferences have it"
screenshot "$E2E_LOG_DIR/no-microphone-panel.png"
pass "the panel says \"No microphone found\" under the voice checkbox"

ui_click "Record Full Screen" --role "push button" --within "Record Screen" ||
  fail "no \"Record Full Screen\" button on the panel"
recorder_wait_begun
begun=$(recorder_new_movie)
renamed="$HOME/renamed recordings"
mv "$recorder_folder" "$renamed" || fail "could not rename the recordings folder"
# Something to record after the rename.
click_at 640 400
click_at 700 420

tray_menu_keys Down Down Down Down Down Return
movie="$renamed/$(basename "$begun")"
saved() { [ -s "$movie" ] && [ -s "$(recorder_log_of "$movie")" ]; }
wait_for 60 saved || fail "no movie with its click log in the renamed folder (log: $TOCKA_LOG)"
ui_wait "Saved to $renamed (the folder was renamed)" --role label --within "Recording saved" --timeout 30 ||
  fail "no alert says where the movie went"
[ ! -e "$recorder_folder" ] || fail "the old folder was made again: $(ls -A "$recorder_folder")"
count=$(find "$HOME" -name 'tocka *.mov' | wc -l)
[ "$count" = 1 ] || fail "$count movies instead of one: $(find "$HOME" -name 'tocka *.mov')"
pass "the movie was finished in the renamed folder, its log beside it, and the alert says so"

# In the file's own time base: frames closer together than 1/fps would otherwise meet in one
# tick of the null output and make it complain about the output, not about the movie.
errors=$(ffmpeg -nostdin -v error -i "$movie" -map 0 -enc_time_base -1 -f null - 2>&1) || fail "ffmpeg cannot decode $movie: $errors"
[ -z "$errors" ] || fail "decoding the movie reports errors: $errors"
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$movie" | tr '\n' ' ')
[ "$streams" = "video audio " ] || fail "the movie's streams are \"$streams\", not a picture and one audio track"
lines=$(grep -c "^tocka: no microphone found: the recording has no voice track" "$TOCKA_LOG")
[ "$lines" = 1 ] || fail "the log says $lines times that no microphone was found"
pass "the movie decodes cleanly, has no voice track, and the log says why once"

ui_click "OK" --role "push button" --within "Recording saved" || fail "the alert has no OK button"
ui_gone "Recording saved" --timeout 20 || fail "OK did not close the alert"
