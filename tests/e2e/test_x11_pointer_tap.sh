#!/usr/bin/env bash
# The mouse tap against a real X server: XTest presses, drags and wheel clicks arrive as events.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

tests="${TOCKA_BUILD_DIR:?}/bin/tocka_app_tests"
[ -x "$tests" ] || fail "no app test binary at $tests"
TOCKA_TEST_XVFB_DISPLAY="$DISPLAY" QT_QPA_PLATFORM=offscreen \
  "$tests" --gtest_filter='Xi2PointerEvents*' --gtest_brief=1 ||
  fail "the mouse tap's X server tests failed"
pass "the mouse tap delivers presses, releases, drags and wheel clicks from a real X server"
