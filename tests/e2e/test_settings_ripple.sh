#!/usr/bin/env bash
# The Ripple pane, driven as a person would (AT-SPI to find, real clicks to act): choosing the
# "Playful" preset stores its look with the user's own colours and shows a test ripple in it at
# the pointer at once, also while "Show a ripple where I click" is off (then the test ripple is
# the only ripple the click can draw).
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

left='#FF00FF' right='#00FFFF' other='#FFFF00'

prefs_ripple() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c '
import json, sys
prefs = json.load(sys.stdin)
print(json.dumps({"ripple": prefs.get("ripple"), "rippleEnabled": prefs.get("rippleEnabled", True)}, sort_keys=True))'
}

# The stored look is Playful's (glow, 84, 5, 0.9, 0.7 s, echo) with the user's colours, and
# ripples are still switched as the test left them ($1).
playful_stored() {
  prefs_ripple | "$E2E_PYTHON" -c '
import json, sys
want = {"ripple": {"style": "glow", "size": 84, "lineWeight": 5, "opacity": 0.9, "speed": 0.7,
        "releaseEcho": True, "leftColor": sys.argv[1], "rightColor": sys.argv[2], "otherColor": sys.argv[3]},
        "rippleEnabled": sys.argv[4] == "true"}
sys.exit(0 if json.load(sys.stdin) == want else 1)' "$left" "$right" "$other" "$1"
}

# Starts tocka with the standard look in the user's colours and ripples $1 ("true"/"false"),
# opens the Ripple pane, clicks "Playful" while grabbing the screen around the pointer, and
# checks what was stored and drawn. $2 names the run.
playful_run() {
  local enabled=$1 name=$2 x y w h cx cy grabber best
  prefs_set "{\"rippleEnabled\": $enabled, \"ripple\": {\"style\": \"ring\", \"size\": 56, \"lineWeight\": 3,
    \"opacity\": 0.85, \"speed\": 0.45, \"releaseEcho\": true, \"leftColor\": \"$left\",
    \"rightColor\": \"$right\", \"otherColor\": \"$other\"}}"
  start_tocka
  open_settings
  ui_click "Ripple" --within Sidebar || fail "$name: no Ripple row in the sidebar"
  ui_wait "Default" --within Preset --role "check box" --state checked || fail "$name: the pane does not show \"Default\" chosen"
  ui_find "Custom" --within Preset --timeout 1 >/dev/null 2>&1 && fail "$name: \"Custom\" shows for a preset's look"

  read -r x y w h < <(ui_find "Playful" --within Preset --role "check box")
  [ -n "$h" ] || fail "$name: no \"Playful\" segment"
  cx=$((x + w / 2)) cy=$((y + h / 2))
  pointer_to "$cx" "$cy"
  [ "$(color_frames "$cx" "$cy" 60 "$left" "$name-before" | awk '{print $2}')" = 0 ] ||
    fail "$name: the ripple colour shows before the click"

  # The Playful ripple lives 0.7 s: the grabs start before the click.
  rm -f "$E2E_ROOT/$name"-*.ppm
  "$E2E_PYTHON" "$E2E_TOOLS/xgrab.py" "$cx" "$cy" 60 "$E2E_ROOT/$name" --frames 60 --every 0.04 \
    >"$E2E_ROOT/$name.frames" &
  grabber=$!
  _e2e_started_pids+=("$grabber")
  wait_for 10 test -s "$E2E_ROOT/$name-0.ppm" || fail "$name: the screen grabs did not start"
  xdotool click 1
  wait "$grabber" || fail "$name: could not grab the screen"

  wait_for 10 playful_stored "$enabled" || fail "$name: clicking \"Playful\" stored $(prefs_ripple)"
  ui_wait "Playful" --within Preset --role "check box" --state checked || fail "$name: \"Playful\" is not the chosen preset"

  # The frame with the most ripple-coloured pixels around the pointer among those filled to the
  # centre: Playful's glow is a filled disc, while the ring of an ordinary click (and its echo)
  # never comes nearer than 5 px to its centre.
  best=$(while read -r file _; do color_scan "$file" "$cx" "$cy" 60 "$left"; done \
    <"$E2E_ROOT/$name.frames" | awk '$2 >= 0 && $2 <= 3 && $1 > n { n = $1 } END { print n + 0 }')
  [ "$best" -ge 150 ] ||
    fail "$name: no Playful test ripple at the pointer after choosing \"Playful\" ($best pixels of $left filled to the centre)"
  pass "$name: \"Playful\" is stored with the user's colours and its test ripple shows at the pointer ($best pixels)"
  stop_tocka
  [ "$TOCKA_EXIT" = 0 ] || fail "$name: tocka exited with $TOCKA_EXIT"
}

xsetroot -solid black
a11y_enable
playful_run true ripples-on
playful_run false ripples-off
