#!/usr/bin/env bash
# The pet while tocka records: Spool wears the red badge from the start of a recording until it
# ends, and its reel turns only meanwhile (two grabs of the reel differ while recording and are
# the same before and after).
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

scale=${E2E_SCALE:-1}
mkdir -p "$recorder_folder"
prefs_set "{\"petEnabled\": true, \"petCompanion\": \"spool\", \"petEyesFollowCursor\": false, \"countdown\": false,
  \"recordSystemAudio\": false, \"recordMicrophone\": false, \"cameraBubble\": false, \"recordingFolder\": \"$recorder_folder\"}"
a11y_enable
start_tocka
pet=""
_pet_mapped() { pet=$(xdotool search --name '^tocka companion$' 2>/dev/null | head -1); [ -n "$pet" ] && xwininfo -id "$pet" | grep -q IsViewable; }
wait_for 20 _pet_mapped || fail "no pet window"
read -r px py < <(xwininfo -id "$pet" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}')
# The companion's square (96 points) sits at the bottom centre of the 211x182 panel.
sx=$((px + 57 * scale)) sy=$((py + 86 * scale))
badge_x=$((sx + 81 * scale)) badge_y=$((sy + 71 * scale))
reel_geometry="$((40 * scale))x$((40 * scale))+$((sx + 28 * scale))+$((sy + 8 * scale))"

red_count() {
  screenshot "$E2E_ROOT/$1.png"
  read -r n _ < <(color_scan "$E2E_ROOT/$1.png" "$badge_x" "$badge_y" $((12 * scale)) '#FF0000' --min-alpha 0.8)
  echo "${n:-0}"
}
reel_grab() { import -window root -crop "$reel_geometry" +repage "$E2E_ROOT/reel-$1.png"; }
reels_differ() { ! cmp -s <(convert "$E2E_ROOT/reel-$1.png" rgb:-) <(convert "$E2E_ROOT/reel-$2.png" rgb:-); }
_badge_shows() { [ "$(red_count badge)" -ge $((40 * scale * scale)) ]; }
_badge_gone() { [ "$(red_count nobadge)" -le 2 ]; }

[ "$(red_count before)" -le 2 ] || fail "a red badge shows before any recording"
reel_grab a; sleep 0.5; reel_grab b
reels_differ a b && fail "the reel turns before any recording"
recorder_start_full
wait_for 10 _badge_shows || fail "no red badge on the pet while recording"
reel_grab c; sleep 0.3; reel_grab d
reels_differ c d || fail "the reel does not turn while recording"
pass "while recording the pet wears the red badge and the reel turns"
recorder_stop >/dev/null
wait_for 10 _badge_gone || fail "the red badge stayed after the recording"
sleep 1
reel_grab e; sleep 0.5; reel_grab f
reels_differ e f && fail "the reel still turns after the recording"
pass "the badge goes with the recording's end and the reel stops"
stop_tocka
