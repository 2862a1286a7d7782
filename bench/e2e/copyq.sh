# CopyQ as a benchmark peer, sourced by the clipboard benchmarks inside their private session:
# finding its main window, starting its server and ending it; and the window timer both use.
command -v copyq >/dev/null || fail "CopyQ is not installed (apt-get install copyq)"
# bench/e2e/window_paint.c, built into $E2E_ROOT; $tool is the built program.
window_paint_build() {
  tool="$E2E_ROOT/window_paint"
  cc -O2 -o "$tool" "$here/window_paint.c" -lxcb -lxcb-damage -lxcb-xtest 2>"$E2E_LOG_DIR/window_paint-build.log" ||
    fail "could not build window_paint: $(cat "$E2E_LOG_DIR/window_paint-build.log")"
}
# CopyQ's main window: its tray icon is a visible "CopyQ" window too, but a small one.
copyq_window() {
  local w width
  for w in $(xdotool search --onlyvisible --class '^copyq$' 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in *CopyQ*) ;; *) continue ;; esac
    width=$(xwininfo -id "$w" 2>/dev/null | awk '/^ *Width:/ {print $2}')
    [ "${width:-0}" -gt 100 ] && { echo "$w"; return 0; }
  done
  return 1
}
copyq_pid=""
copyq_start() {
  copyq >>"$E2E_LOG_DIR/copyq.log" 2>&1 &
  copyq_pid=$!
  _e2e_started_pids+=("$copyq_pid")
  wait_for 30 copyq eval 1 || fail "CopyQ's server did not answer"
}
copyq_stop() {
  copyq exit >/dev/null 2>&1
  wait_for 20 gone "$copyq_pid" || fail "CopyQ did not end"
}
gone() { ! kill -0 "$1" 2>/dev/null; }
