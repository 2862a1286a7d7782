#!/usr/bin/env bash
# The very first launch (no stored preferences) records the app's version as the last seen one
# and shows no What's New; the next launch shows none either and keeps the version.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"
export E2E_FIRST_LAUNCH=1 # start_tocka stores no preferences of its own

defaults="$XDG_CONFIG_HOME/tocka/defaults.json"
version=$("$TOCKA_BIN" --version | awk '{print $2}')
[ -n "$version" ] || fail "tocka --version printed no version"

[ ! -e "$defaults" ] || fail "the session starts with a defaults file already: $(cat "$defaults")"
start_tocka
# The version is saved after the store's short debounce.
wait_for 5 last_seen_is "$version" ||
  fail "after the first launch the stored lastSeenVersion is \"$(last_seen 2>/dev/null)\", not \"$version\""
pass "the first launch stored lastSeenVersion $version"

# What's New would have opened during the start, before the version was saved.
sleep 1
ids=$(whats_new_window) && fail "the first launch opened What's New (window $ids)"
xdotool search --onlyvisible --name '^Welcome to tocka$' >/dev/null ||
  fail "the first launch did not open the welcome window"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
last_seen_is "$version" || fail "lastSeenVersion is \"$(last_seen)\" after the shut-down"
mode=$(stat -c %a "$defaults")
[ "$mode" = 600 ] || fail "the defaults file has mode $mode, not 600"
pass "no What's New on the first launch; the defaults file (mode 600) keeps the version"

# The second launch, still before onboarding: nothing new to show, the version stays.
launch_shows_no_whats_new "$version"
pass "the second launch shows no What's New and keeps lastSeenVersion $version"
