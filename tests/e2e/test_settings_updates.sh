#!/usr/bin/env bash
# The Updates and About panes of the settings window, in a build without an update feed (the
# default): the Updates pane shows the orange warning with the updater's own reason, and with
# no web site configured it ends after the reason; "Check Now" is disabled. The About pane shows
# its four web buttons disabled with the reason. A build configured with a feed or a site
# checks what it can and says so. Screenshots of both panes are kept with the logs.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

a11y_enable
start_tocka
open_settings

row_role=$(sidebar_row_role Updates) ||
  { ui_tree >"$E2E_LOG_DIR/a11y-tree.txt" 2>&1; fail "no sidebar row \"Updates\" (tree: a11y-tree.txt)"; }

# The updater's reason, as it logged it at start ("tocka: updater did not start: <reason>").
reason=$(sed -n 's/^tocka: updater did not start: //p' "$TOCKA_LOG" | head -n 1)
site=$(grep -m1 '^TockaSiteURL:' "${TOCKA_BUILD_DIR:?}/CMakeCache.txt" | cut -d= -f2-)

ui_click Updates --role "$row_role" --within "tocka Settings" || fail "could not click the row \"Updates\""
ui_wait "Check for updates automatically" --role "check box" --within "tocka Settings" || fail "the Updates pane did not show"
if [ -n "$reason" ]; then
  warning="Automatic updates are unavailable in this build: $reason"
  if [ -n "$site" ]; then
    ui_tree >"$E2E_LOG_DIR/updates-tree.txt" 2>&1
    grep -qF -- "$warning Download the latest version from " "$E2E_LOG_DIR/updates-tree.txt" ||
      fail "the warning does not name the site (tree: updates-tree.txt)"
  else
    ui_wait "$warning" --role label --within "tocka Settings" ||
      { ui_tree >"$E2E_LOG_DIR/updates-tree.txt" 2>&1; fail "no warning \"$warning\" (tree: updates-tree.txt)"; }
  fi
  ui_has_state "Check Now" enabled --role "push button" --within "tocka Settings" &&
    fail "\"Check Now\" is enabled although the updater did not start"
  pass "without a feed the Updates pane warns: $warning"
else
  ui_has_state "Check Now" enabled --role "push button" --within "tocka Settings" ||
    fail "the updater started, yet \"Check Now\" is disabled"
  pass "this build has an update feed: no warning, \"Check Now\" enabled"
fi
ui_wait "Not checked yet" --role label --within "tocka Settings" || fail "the last-check line is not \"Not checked yet\""
screenshot "$E2E_LOG_DIR/settings-updates.png" || fail "no screenshot"

ui_click About --role "$row_role" --within "tocka Settings" || fail "could not click the row \"About\""
ui_wait "Every click, heard and seen." --role label --within "tocka Settings" || fail "the About pane did not show"
for button in Website Privacy "Recording guide" Contact; do
  ui_wait "$button" --role "push button" --within "tocka Settings" || fail "no button \"$button\""
  if [ -z "$site" ]; then
    ui_has_state "$button" enabled --role "push button" --within "tocka Settings" &&
      fail "\"$button\" is enabled in a build without a web site"
  fi
done
if [ -z "$site" ]; then
  ui_wait "This build has no web site address." --role label --within "tocka Settings" ||
    fail "the About pane does not say why its buttons are disabled"
  pass "without a web site the About buttons are disabled and say why"
fi
screenshot "$E2E_LOG_DIR/settings-about.png" || fail "no screenshot"

close_settings
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
pass "tocka ends cleanly"
