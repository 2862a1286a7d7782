#!/usr/bin/env bash
# Every click shows its ripple on the composited desktop, not only the first one: the overlay
# window stays mapped, above other windows (a window opened after it included), and repaints
# for each new click once the previous ripple has ended.
#
# The ripple is slowed down to 6 s so that the checks do not depend on how fast the grabbing
# tools start on a busy machine; the standard 0.45 s ripple is over before a loaded machine
# has started `import` or python.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

color='#FF5A1F'
x=400 y=300

# Prints the largest count of ripple-coloured pixels around (x, y) over three quick grabs.
ripple_count() {
  color_frames $x $y 60 "$color" "$1" 3 0.05 | awk '$2 > n { n = $2 } END { print n + 0 }'
}

_ripple_gone() { [ "$(ripple_count gone)" -le 2 ]; }

# Whether the ripple shows (at least 40 pixels); the count in $count.
_ripple_shows() { count=$(ripple_count "$1"); [ "$count" -ge 40 ]; }

# Clicks and checks that the ripple shows (within 3 s: a busy machine may paint the first frame
# late; the ripple lasts 6 s), then that it ends. $1 names the grabs, $2 the click.
click_shows_ripple() {
  click_at $x $y
  count=0
  wait_for 3 _ripple_shows "$1" || fail "$2: no ripple around the click ($count pixels of $color)"
  wait_for 12 _ripple_gone || fail "$2: the ripple was still there 12 s after the click"
  pass "$2: the ripple shows ($count pixels) and then ends"
}

xsetroot -solid black
prefs_set '{"ripple": {"style": "ring", "size": 56, "lineWeight": 3, "opacity": 0.85, "speed": 6,
  "releaseEcho": false, "leftColor": "#FF5A1F", "rightColor": "#2F5BFF", "otherColor": "#19C39C"}}'
start_tocka
sleep 0.5
[ "$(ripple_count before)" = 0 ] || fail "the screen shows the ripple colour before any click"

click_shows_ripple first "the first click"
click_shows_ripple second "the second click"
click_shows_ripple third "the third click"

# A window opened after the overlay, under the pointer: the ripple still draws above it.
start_xterm 80x24+200+150
click_shows_ripple over-xterm "a click over a newer window"
stop_tocka
