#!/usr/bin/env bash
# SIGTERM while a screen recording runs: tocka finishes the recording before it ends, so the
# movie, its hidden click log and the statistics' recording count are all saved.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

prefs_set "{\"enabled\": true, \"countdown\": false, \"recordSystemAudio\": true, \"recordingFolder\": \"$recorder_folder\"}"
a11y_enable
start_tocka

recorder_start_full
# A little picture and a click while it runs.
click_at 640 400

stop_tocka TERM
[ "$TOCKA_EXIT" = 0 ] || fail "tocka ended with $TOCKA_EXIT after SIGTERM during a recording"
file=$(recorder_new_movie)
log=$(recorder_log_of "$file")
[ -s "$log" ] || fail "no click log beside $file after SIGTERM"
ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" | grep -q '[0-9]' ||
  fail "ffprobe cannot read the movie finished at SIGTERM"
count=$("$E2E_PYTHON" -c 'import json, sys; print(json.load(open(sys.argv[1])).get("recordingsCount"))' "$(stats_file)") ||
  fail "no statistics after SIGTERM"
[ "$count" = 1 ] || fail "the statistics count $count recordings, not 1"
pass "SIGTERM during a recording saved the movie, its click log and the statistics"
