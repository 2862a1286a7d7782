#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# The shortcuts sheet's menu read beside a python3-pyatspi walk, in one private X session with
# the accessibility bus up: a Qt window (tests/helpers/menu_window.cpp with 485 extra items,
# about 500 in all, read through its accessibility tree) is read ROUNDS (7) times by each,
# taking turns (bench/app/shortcuts_sheet_bench.cpp; the peer is bench/e2e/atspi_menu_walk.py).
#
#   bench/e2e/shortcuts_sheet.sh [BUILD_DIR]           (default: build)
#
# Target: tocka at most 0.5 x the pyatspi walk.
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 1200 "$@"
rounds=${ROUNDS:-7}
bench="$TOCKA_BUILD_DIR/bin/shortcuts_sheet_bench"
[ -x "$bench" ] || fail "no $bench (configure with -DTOCKA_BUILD_BENCH=ON)"
"$E2E_PYTHON" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing (scripts/setup-deps installs it)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
a11y_enable

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$TOCKA_BUILD_DIR/bin/tocka_test_menu_window" --items 485 \
  >"$E2E_LOG_DIR/menu-window.log" 2>&1 &
app_pid=$!
_e2e_started_pids+=("$app_pid")
app_window=""
find_app_window() { app_window=$(xdotool search --onlyvisible --name '^tocka-menu-window$' 2>/dev/null | head -1) && [ -n "$app_window" ]; }
wait_for 30 find_app_window || fail "the Qt menu window did not show"
# Its accessibility tree is up once the walk finds the menu items.
walkable() { [ "$("$E2E_PYTHON" "$here/atspi_menu_walk.py" "$app_pid" 1 | head -1 | awk '{print $2}')" -gt 400 ]; }
wait_for 60 walkable || fail "the Qt window's menus are not in the accessibility tree"

echo "load average before the run: $load_before"
E2E_PYTHON="$E2E_PYTHON" PATH="$(dirname "$E2E_PYTHON"):$PATH" QT_QPA_PLATFORM=offscreen "$bench" "$app_pid" "$app_window" "$rounds" "$here/atspi_menu_walk.py" || fail "the benchmark failed"
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
