#!/usr/bin/env bash
# SIGTERM while a screen recording runs: tocka finishes the recording before it ends, so the
# movie, its hidden click log and the statistics' recording count are all saved.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

folder="$HOME/recordings"
prefs_set "{\"enabled\": true, \"countdown\": false, \"recordSystemAudio\": true, \"recordingFolder\": \"$folder\"}"
a11y_enable
start_tocka

movie() { find "$folder" -maxdepth 1 -name 'tocka *.mov' 2>/dev/null | head -1; }
movie_begun() { [ -n "$(movie)" ]; }
panel_window() { xdotool search --onlyvisible --name '^Record Screen$' 2>/dev/null | head -1; }

# "Record Screen…", then the new-recording panel's default button when there is a panel.
tray_menu_keys Down Down Down Down Down Return
if ! wait_for 4 movie_begun && wait_for 10 panel_window; then
  xdotool windowactivate --sync "$(panel_window)" >/dev/null 2>&1
  press_keys Return
  wait_for 4 movie_begun || ui_click "Record Full Screen" || fail "no \"Record Full Screen\" button on the panel"
fi
wait_for 15 movie_begun || fail "no recording started (log: $TOCKA_LOG)"
# A little picture and a click while it runs.
click_at 640 400

stop_tocka TERM
[ "$TOCKA_EXIT" = 0 ] || fail "tocka ended with $TOCKA_EXIT after SIGTERM during a recording"
file=$(movie)
log="$(dirname "$file")/.$(basename "$file" .mov).clicks.json"
[ -s "$log" ] || fail "no click log beside $file after SIGTERM"
ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" | grep -q '[0-9]' ||
  fail "ffprobe cannot read the movie finished at SIGTERM"
count=$("$E2E_PYTHON" -c 'import json, sys; print(json.load(open(sys.argv[1])).get("recordingsCount"))' "$(stats_file)") ||
  fail "no statistics after SIGTERM"
[ "$count" = 1 ] || fail "the statistics count $count recordings, not 1"
pass "SIGTERM during a recording saved the movie, its click log and the statistics"
