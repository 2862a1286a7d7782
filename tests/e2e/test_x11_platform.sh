#!/usr/bin/env bash
# The X11 platform code against a real X server (the app tests built on the X server fixture,
# which skip without one): the mouse tap (XTest presses, drags and wheel clicks arrive as
# events), pointer motion (followed while listened), the key tap (text under layouts, posted keys, keyboard grabs), global hot keys
# (grabs, lock-key variants, held keys, refusals), the front-app watcher (active window, client
# list, running apps), the XTest check of the permissions, posting and typing keys (modifiers,
# layouts, borrowed keys), the clipboard (formats between programs, pieces, slow owners) and
# pasting through both (tocka's own keys unheard by the key tap, a paste into a GTK entry
# under two layouts giving the copy of another program back), pixels written straight into an
# ARGB window, and an overlay window made without the toolkit (click-through, override-redirect).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

tests="${TOCKA_BUILD_DIR:?}/bin/tocka_app_tests"
[ -x "$tests" ] || fail "no app test binary at $tests"
suites='Xi2PointerEvents*:X11ConnectionXServer*:Xi2PointerMotion*:Xi2KeyEvents*:XcbHotKeyGrabber*:X11FrontAppWatcher*:PermissionsXServer*:XTestSyntheticKeys*:XcbClipboard*:KeyboardSupportXServer*:X11WindowPixelsXServer*:X11OverlayWindowXServer*'
out="$E2E_ROOT/x11-tests.txt"
TOCKA_TEST_XVFB_DISPLAY="$DISPLAY" QT_QPA_PLATFORM=offscreen \
  "$tests" --gtest_filter="$suites" >"$out" 2>&1 ||
  { cat "$out"; fail "the X11 platform tests against the X server failed"; }
ran=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$out")
! grep -q '^\[  SKIPPED \]' "$out" || { cat "$out"; fail "some X11 platform tests were skipped"; }
[ "${ran:-0}" -ge 10 ] || { cat "$out"; fail "only ${ran:-0} X11 platform tests ran"; }
pass "mouse tap, key tap, hot keys and front-app watcher work against a real X server ($ran tests)"
