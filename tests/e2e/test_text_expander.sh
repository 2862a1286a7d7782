#!/usr/bin/env bash
# The text expander as a user meets it:
#   - ";sig" typed into a GTK entry (zenity --entry) becomes its snippet, and the clipboard the
#     user had before is back afterwards;
#   - "Dear {cursor}," leaves the caret after "Dear ", so a following "X" gives "Dear X,";
#   - ";sig" typed into an xterm (which pastes no clipboard by key) becomes its snippet too;
#   - in a password field (zenity --password) ";sig" stays as typed.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v zenity >/dev/null || fail "zenity is missing (scripts/setup-deps installs it)"
command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"

defaults_set tool.text-expander '{"json":{"enabled":true,"snippets":[
  {"id":"6F1C2B1E-8D1A-4C5B-9E47-0B7F3A1D2C01","abbreviation":";sig","text":"Best regards"},
  {"id":"6F1C2B1E-8D1A-4C5B-9E47-0B7F3A1D2C02","abbreviation":";dear","text":"Dear {cursor},"}]}}'

# Ends the dialog with Return and sets $result to what it printed (in this shell: only the
# shell that started zenity can wait for it).
zenity_finish() {
  press_keys Return
  wait "$ZENITY_PID" 2>/dev/null
  result=$(cat "$E2E_ROOT/$_zenity_title.out")
}

clipboard_text() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(clipboard_text)" = "$1" ]; }
set_clipboard() {
  printf '%s' "$1" | xclip -selection clipboard -i 2>>"$E2E_LOG_DIR/xclip.log"
  wait_for 10 clipboard_is "$1" || fail "could not put \"$1\" on the clipboard"
}

# Key repeat off: on a busy machine a late key release would otherwise type a letter many times.
xset r off
a11y_enable
start_tocka
# The expander's key tap runs once its settings are read.
thread_running() { grep -qx "$1" /proc/"$TOCKA_PID"/task/*/comm 2>/dev/null; }
wait_for 20 thread_running tocka.keytap || fail "with the text expander on tocka runs no key tap"

# ---------------------------------------------------------------- a GTK entry
set_clipboard "the user's own copy"
start_zenity tocka-e2e-sig --entry --text "Type here"
zenity_field_focused text
type_keys "hi ;sig"
wait_for 20 zenity_entry_text_is "hi Best regards" || fail "\";sig\" in the entry left \"$(zenity_entry_text)\", not \"hi Best regards\""
wait_for 20 clipboard_is "the user's own copy" || fail "after the expansion the clipboard holds \"$(clipboard_text)\""
zenity_finish
[ "$result" = "hi Best regards" ] || fail "the entry returned \"$result\""
pass "\";sig\" typed into a GTK entry became \"Best regards\", and the clipboard came back"

start_zenity tocka-e2e-dear --entry --text "Type here"
zenity_field_focused text
type_keys ";dear"
wait_for 20 zenity_entry_text_is "Dear ," || fail "\";dear\" left \"$(zenity_entry_text)\", not \"Dear ,\""
# The expander ignores keys until the clipboard is back.
wait_for 20 clipboard_is "the user's own copy" || fail "after the expansion the clipboard holds \"$(clipboard_text)\""
type_keys "X"
wait_for 20 zenity_entry_text_is "Dear X," || fail "typing X after the expansion gave \"$(zenity_entry_text)\", not \"Dear X,\""
zenity_finish
[ "$result" = "Dear X," ] || fail "the entry returned \"$result\""
pass "\"Dear {cursor},\" put the caret after \"Dear \": X gave \"Dear X,\""

# ---------------------------------------------------------------- an xterm
# The xterm runs a reader that keeps the line as typed so far in a file (BackSpace takes the last
# character), so the test sees the expansion land without ending the line.
line="$E2E_ROOT/xterm-line.txt"
: >"$line"
reader='import os, sys, tty
tty.setraw(0)
text = ""
while True:
    c = os.read(0, 1).decode("latin-1")
    if c in "\r\n":
        break
    text = text[:-1] if c in "\x7f\x08" else text + c
    with open(sys.argv[1], "w") as f:
        f.write(text)'
xterm -T tocka-e2e-expander-xterm -geometry 80x10+200+150 -e "$E2E_PYTHON" -c "$reader" "$line" \
  >>"$E2E_LOG_DIR/xterm.log" 2>&1 &
_e2e_started_pids+=($!)
xterm_win() { xdotool search --onlyvisible --name '^tocka-e2e-expander-xterm$' 2>/dev/null | head -n 1; }
wait_for 15 xterm_win || fail "the xterm did not show up"
win=$(xterm_win)
xdotool windowactivate --sync "$win" >/dev/null 2>&1
xterm_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; }
wait_for 10 xterm_active || fail "the xterm did not become the active window"
line_is() { [ "$(cat "$line" 2>/dev/null)" = "$1" ]; }
type_keys "ok ;sig"
wait_for 20 line_is "ok Best regards" || fail "\";sig\" in the xterm gave \"$(cat "$line")\", not \"ok Best regards\""
wait_for 20 clipboard_is "the user's own copy" || fail "after the expansion in the xterm the clipboard holds \"$(clipboard_text)\""
press_keys Return
pass "\";sig\" typed into an xterm (which pastes no clipboard by key) became \"Best regards\", and the clipboard came back"

# ---------------------------------------------------------------- a password field
start_zenity tocka-e2e-password --password
zenity_field_focused "password text"
# tocka learns of the focus from the accessibility bus and then asks the field for its role,
# answered (or given up) within 2 s; nothing outside tells when it has, so the keys wait out
# that bound.
sleep 2.5
type_keys ";sig"
zenity_finish
[ "$result" = ";sig" ] || fail "\";sig\" typed into a password field came out as \"$result\""
clipboard_is "the user's own copy" || fail "typing into a password field changed the clipboard to \"$(clipboard_text)\""
pass "\";sig\" typed into a password field stays as typed"

# Nothing typed reaches tocka's log.
stop_tocka
if tocka_log_has "Best regards" || tocka_log_has ";sig" || tocka_log_has ";dear"; then
  fail "tocka's log holds typed or expanded text"
fi
pass "nothing typed or expanded reaches tocka's log"
