#!/usr/bin/env bash
# SIGTERM and SIGINT end tocka through its normal shut-down, with exit code 0.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

for signal in TERM INT; do
  start_tocka
  stop_tocka "$signal"
  [ "$TOCKA_EXIT" = 0 ] || fail "SIG$signal ended tocka with exit code $TOCKA_EXIT"
  wait_for 5 bash -c '! xwininfo -root -tree | grep -q "(\"tocka\" \"tocka\")"' ||
    fail "tocka's windows outlived it after SIG$signal"
  pass "SIG$signal ends tocka with exit code 0"
done
