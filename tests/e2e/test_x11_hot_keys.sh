#!/usr/bin/env bash
# Global hot keys against a real X server: grabs, lock-key variants, held keys, refusals.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

tests="${TOCKA_BUILD_DIR:?}/bin/tocka_app_tests"
[ -x "$tests" ] || fail "no app test binary at $tests"
TOCKA_TEST_XVFB_DISPLAY="$DISPLAY" QT_QPA_PLATFORM=offscreen \
  "$tests" --gtest_filter='XcbHotKeyGrabber*' --gtest_brief=1 ||
  fail "the hot-key grabber's X server tests failed"
pass "global hot keys fire once per press, with any lock keys on, and refuse combinations other programs hold"
