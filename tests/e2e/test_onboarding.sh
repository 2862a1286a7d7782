#!/usr/bin/env bash
# The first launch opens "Welcome to tocka". On this X session the mouse tap runs, so it shows
# the welcome page ("You're all set", "Start clicking"); clicking "Start clicking" stores
# "onboardingDone": true and closes the window, and the next launch opens no welcome at all.
# Screenshots of the window are kept with the logs.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"
export E2E_FIRST_LAUNCH=1 # start_tocka stores no preferences of its own

welcome_window() { xdotool search --onlyvisible --name '^Welcome to tocka$' 2>/dev/null | head -n 1 | grep .; }
no_welcome_window() { ! welcome_window >/dev/null; }
onboarding_done() {
  defaults_get prefs.v1 2>/dev/null |
    "$E2E_PYTHON" -c 'import json, sys; sys.exit(0 if json.load(sys.stdin).get("onboardingDone") is True else 1)'
}

a11y_enable
start_tocka
wait_for 15 welcome_window || fail "the first launch opened no \"Welcome to tocka\" window"
win=$(welcome_window)
ui_wait "You're all set" --role label --within "Welcome to tocka" ||
  fail "the welcome window does not show its welcome page (tap running)"
ui_wait "Start clicking" --role "push button" --within "Welcome to tocka" || fail "no \"Start clicking\" button"
ui_find "Check Again" --role "push button" --within "Welcome to tocka" --timeout 1 >/dev/null 2>&1 &&
  fail "the page for a tap that does not run shows beside the welcome"
read -r ww wh < <(xwininfo -id "$win" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}')
scale=${E2E_SCALE:-1}
if [ "$ww" != $((520 * scale)) ] || [ "$wh" != $((560 * scale)) ]; then
  fail "the welcome window is ${ww}x$wh, not 520x560 (scale $scale)"
fi
screenshot "$E2E_LOG_DIR/onboarding-welcome.png" || fail "no screenshot"
onboarding_done && fail "onboardingDone is stored before \"Start clicking\""
pass "the first launch opens \"Welcome to tocka\" on its welcome page"

ui_click "Start clicking" --role "push button" --within "Welcome to tocka" || fail "could not click \"Start clicking\""
wait_for 10 no_welcome_window || fail "\"Start clicking\" did not close the welcome window"
wait_for 5 onboarding_done || fail "\"Start clicking\" did not store onboardingDone: $(defaults_get prefs.v1)"
pass "\"Start clicking\" stores onboardingDone and closes the window"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
onboarding_done || fail "onboardingDone is gone after the shut-down"

start_tocka
sleep 2 # the welcome would have opened during the start
ids=$(welcome_window) && fail "the launch after onboarding opened the welcome again (window $ids)"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
pass "the next launch opens no welcome"
