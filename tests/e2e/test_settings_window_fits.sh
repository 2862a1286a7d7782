#!/usr/bin/env bash
# The settings window fits the screen it opens on, however large tocka draws: on this session's
# screen (1280x800 unless E2E_SCALE made it larger) tocka runs at 150 % and at 200 %, with Qt's
# own light look and with a dark desktop theme whose font is larger. Each time the window's
# frame, title bar included, lies inside the work area, the sidebar shows every pane, and the
# window still works: a sidebar row clicked shows its page, a click on the "More Tools" heading
# leaves that page highlighted, and "All Tools" shows the overview. At 200 % the first launch's
# welcome window fits too. Screenshots of each are kept with the logs
# (settings-<scale>-<theme>.png, overview-<scale>-<theme>.png, welcome-2.png).
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

page_is() { ui_find "$1" --role label --within "tocka Settings" >/dev/null 2>&1; }
welcome_window() { xdotool search --onlyvisible --name '^Welcome to tocka$' 2>/dev/null | head -n 1 | grep .; }

session_scale=${E2E_SCALE:-1}
a11y_enable
for run in "1.5 light" "1.5 dark" "2 light" "2 dark"; do
  read -r factor theme <<<"$run"
  # tocka's own factor on top of the session's screen, which E2E_SCALE may have enlarged.
  E2E_SCALE=$(awk -v a="$factor" -v b="$session_scale" 'BEGIN { print a * b }')
  export E2E_SCALE
  if [ "$theme" = dark ]; then use_dark_theme; else use_light_theme; fi
  start_tocka
  open_settings
  win=$(settings_window)
  where=$(window_frame_in_workarea "$win") || fail "at $factor x ($theme) the settings window leaves the work area: $where"
  ui_wait "General" --state selected --within "tocka Settings" || fail "at $factor x ($theme) General is not highlighted"
  for row in "Quiet In These Apps" "About" "More Tools"; do
    ui_find "$row" --within "tocka Settings" >/dev/null || fail "at $factor x ($theme) the sidebar has no \"$row\""
  done
  ui_click "Quiet In These Apps" --within "tocka Settings" || fail "at $factor x ($theme) could not click \"Quiet In These Apps\""
  wait_for 10 page_is "Quiet In These Apps" || fail "at $factor x ($theme) the sidebar row did not show its page"
  screenshot "$E2E_LOG_DIR/settings-$factor-$theme.png" || fail "no screenshot"
  pass "at $factor x ($theme) the settings window fits ($where) and works"

  # The "More Tools" heading is no page: clicks on it leave the page shown highlighted; a double
  # click opens the section. "All Tools" shows every tool with its whole summary.
  read -r x y w h < <(ui_find "More Tools" --within "tocka Settings" --in-view) && [ -n "$h" ] ||
    fail "at $factor x ($theme) the \"More Tools\" heading is not in view"
  pointer_to $((x + w / 2)) $((y + h / 2))
  xdotool click --repeat 2 --delay 80 1
  ui_wait "All Tools" --within "tocka Settings" || fail "at $factor x ($theme) a double click did not open \"More Tools\""
  ui_has_state "Quiet In These Apps" selected --within "tocka Settings" ||
    fail "at $factor x ($theme) clicks on \"More Tools\" took the highlight from the page shown"
  ui_click "All Tools" --within "tocka Settings" || fail "at $factor x ($theme) could not click \"All Tools\""
  wait_for 10 page_is "More Tools" || fail "at $factor x ($theme) \"All Tools\" did not show the overview"
  screenshot "$E2E_LOG_DIR/overview-$factor-$theme.png" || fail "no screenshot"
  pass "at $factor x ($theme) the More Tools heading keeps the highlight; All Tools shows the overview"
  close_settings
  stop_tocka
  [ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
done

# The welcome window at 200 %.
use_light_theme
E2E_SCALE=$((2 * session_scale))
export E2E_SCALE E2E_FIRST_LAUNCH=1
prefs_set '{"onboardingDone": false}'
start_tocka
wait_for 15 welcome_window || fail "the first launch opened no \"Welcome to tocka\" window"
where=$(window_frame_in_workarea "$(welcome_window)") || fail "at 2 x the welcome window leaves the work area: $where"
ui_wait "You're all set" --role label --within "Welcome to tocka" || fail "the welcome page does not show"
screenshot "$E2E_LOG_DIR/welcome-2.png" || fail "no screenshot"
pass "at 2 x the welcome window fits ($where)"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
