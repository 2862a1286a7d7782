#!/usr/bin/env bash
# Clipboard history as a user meets it:
#   - texts copied with xclip land in "clipboard.json", newest first;
#   - the show hot key opens "Clipboard History";
#   - clicking the second row puts that text back on the clipboard, and it moves to the top.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"

defaults_set tool.clipboard-history '{"json":{"enabled":true,
  "showHotKey":{"keyCode":40,"modifiers":6144,"display":"Ctrl+Alt+K"}}}'

history_file() { echo "$XDG_DATA_HOME/Tocka/clipboard.json"; }
# The saved texts, newest first, one a line.
saved_texts() {
  "$E2E_PYTHON" -c 'import json,sys
for item in json.load(open(sys.argv[1]))["items"]:
    print(item.get("text", "<image>"))' "$(history_file)" 2>/dev/null
}
saved_texts_are() { [ "$(saved_texts)" = "$1" ]; }
clipboard_text() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(clipboard_text)" = "$1" ]; }
copy_text() {
  printf '%s' "$1" | xclip -selection clipboard -i 2>>"$E2E_LOG_DIR/xclip.log"
  wait_for 10 clipboard_is "$1" || fail "could not put \"$1\" on the clipboard"
}
panel_window() { xdotool search --onlyvisible --name '^Clipboard History$' 2>/dev/null | head -n 1; }
panel_open() { [ -n "$(panel_window)" ]; }

a11y_enable
start_tocka

# Recording starts shortly after the tray icon, and what is on the clipboard then is not kept: the
# first text is copied again until a copy lands.
_last_copy=0
first_copy_saved() {
  saved_texts_are "first copy" && return 0
  if [ $((SECONDS - _last_copy)) -ge 2 ]; then
    copy_text "first copy"
    _last_copy=$SECONDS
  fi
  return 1
}
wait_for 30 first_copy_saved || fail "the first copy was not saved: $(saved_texts)"
# Each copy is seen by the next poll before the following one replaces it.
copy_text "second copy"
wait_for 20 saved_texts_are $'second copy\nfirst copy' || fail "the second copy was not saved on top: $(saved_texts)"
copy_text "third copy"
wait_for 20 saved_texts_are $'third copy\nsecond copy\nfirst copy' ||
  fail "clipboard.json holds \"$(saved_texts)\", not the three copies newest first"
mode=$(stat -c %a "$(history_file)")
[ "$mode" = 600 ] || fail "clipboard.json has mode $mode, not 600"
pass "copied texts land in clipboard.json newest first (mode 600)"

press_keys ctrl+alt+k
wait_for 20 panel_open || fail "Ctrl+Alt+K did not open \"Clipboard History\""
pass "the show hot key opens \"Clipboard History\""

ui_wait "second copy" --app tocka --timeout 20 || fail "the panel shows no row \"second copy\""
ui_click "second copy" --app tocka || fail "could not click the row \"second copy\""
wait_for 20 clipboard_is "second copy" || fail "after clicking the second row the clipboard holds \"$(clipboard_text)\""
wait_for 20 saved_texts_are $'second copy\nthird copy\nfirst copy' ||
  fail "after copying it back clipboard.json holds \"$(saved_texts)\""
pass "clicking the second row copies it back and moves it to the top, without a new entry"

stop_tocka
