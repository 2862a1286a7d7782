#!/usr/bin/env bash
# The Quiet In These Apps and Quiet On Calls panes, driven as a person would (AT-SPI to find,
# real clicks and keys to act):
#   - "Add a running app" lists the xterm and xmessage, never tocka or the tray host (a dock window);
#     choosing one adds its row (sound
#     muted, ripple kept), stores the rule under the xterm's id, and clicks into the xterm are
#     then silent on the null sink;
#   - "Add app…" offers the installed applications; one chosen there is added after it;
#   - with "Mute click sounds while I'm on a call" on, a recording from the session's
#     microphone turns the "Right now" card to "A microphone is in use. Click sounds are
#     paused." and back to "No microphone in use." after it stops; switched off, the card says
#     "Call detection is off.".
# Screenshots of both panes are kept with the logs.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

prefs_field() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get(sys.argv[1]), sort_keys=True))' "$1"
}
prefs_field_is() { [ "$(prefs_field "$1")" = "$2" ]; }

# Sound of one click into the xterm: sets $bursts and $peak.
click_xterm_recorded() {
  xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
  sink_record_start "$E2E_ROOT/$1.wav"
  click_at "$XTERM_X" "$XTERM_Y"
  sleep 0.8
  sink_record_stop
  eval "$(wav_scan summary "$E2E_ROOT/$1.wav")"
}

# The xterm's identity as tocka resolves it: its desktop entry when the system has one.
if [ -f /usr/share/applications/debian-xterm.desktop ]; then xterm_id=debian-xterm; else xterm_id=XTerm; fi

a11y_enable
# Top left, clear of the settings window, which opens in the middle of the screen.
start_xterm 40x8+0+0
start_tocka
click_xterm_recorded plain
# shellcheck disable=SC2154 # bursts and peak are set by click_xterm_recorded's eval
if [ "$bursts" -lt 1 ] || [ "$peak" -le 3000 ]; then
  fail "without a quiet rule a click into the xterm gave no sound (peak $peak)"
fi

open_settings
# The sidebar's rows: list items, table cells or tree items, whichever the view makes them.
row_role=""
for role in "list item" "table cell" "tree item"; do
  if ui_find "Quiet In These Apps" --role "$role" --within "tocka Settings" --timeout 2 >/dev/null 2>&1; then
    row_role=$role
    break
  fi
done
[ -n "$row_role" ] || { ui_tree >"$E2E_LOG_DIR/a11y-tree.txt" 2>&1; fail "no sidebar row \"Quiet In These Apps\" (tree: a11y-tree.txt)"; }

# ---------------------------------------------------------------- quiet apps
ui_click "Quiet In These Apps" --role "$row_role" --within "tocka Settings" || fail "could not click \"Quiet In These Apps\""
ui_wait "No apps yet. Games, music tools and video editors are common picks." --within "tocka Settings" ||
  fail "the quiet apps pane does not say it has no apps"
screenshot "$E2E_LOG_DIR/quiet-apps-empty.png"

# Qt does not expose popup menus over AT-SPI: the menu is walked with the keyboard. Its items
# are sorted by name as plain text, so with the session's windows (the xterm, tocka's own)
# "XTerm" comes first.
running_menu_keys() {
  wait_for 5 tray_menu_closed || fail "a menu of tocka is still open"
  ui_click "Add a running app" --within "tocka Settings" || fail "no \"Add a running app\" menu button"
  wait_for 5 tray_menu >/dev/null || fail "\"Add a running app\" opened no menu"
  press_keys "$@"
}
rule_json() { echo "{\"bundleID\": \"$1\", \"hideRipple\": false, \"muteSound\": true, \"name\": \"$2\"}"; }

running_menu_keys Down
screenshot "$E2E_LOG_DIR/quiet-apps-menu.png"
press_keys Return
want="[$(rule_json "$xterm_id" XTerm)]"
wait_for 5 prefs_field_is quietRules "$want" || fail "the first item of the running apps menu stored $(prefs_field quietRules), not $want"
ui_wait "Mute sound, XTerm" --role "check box" --state checked || fail "the xterm's row has no ticked \"Mute sound\""
ui_wait "Hide ripple, XTerm" --role "check box" --state "!checked" || fail "the xterm's row has \"Hide ripple\" ticked"
ui_wait "Remove XTerm" || fail "the xterm's row has no remove button"
screenshot "$E2E_LOG_DIR/quiet-apps-row.png"
pass "the first item of \"Add a running app\" is the xterm; choosing it stores the rule for $xterm_id"

# A second app, xmessage, sorts after "XTerm" (capitals first); the tray host ("trayer", a dock
# window) is no app and is not offered. Third from the top comes round to "XTerm" again (nothing
# added; with the tray host listed it would have been "trayer"), second is xmessage.
xmessage -name second-app -geometry +0+400 "a second app" >>"$E2E_LOG_DIR/xmessage.log" 2>&1 &
_e2e_started_pids+=($!)
second_listed() { xdotool search --classname '^second-app$' >/dev/null 2>&1; }
wait_for 15 second_listed || fail "xmessage did not show up"
xdotool windowactivate --sync "$(settings_window)" >/dev/null 2>&1
running_menu_keys Down Down Down Return
running_menu_keys Down Down Return
rule_count() { prefs_field quietRules | "$E2E_PYTHON" -c 'import json, sys; print(len(json.load(sys.stdin)))'; }
two_rules() { [ "$(rule_count)" = 2 ]; }
wait_for 10 two_rules || fail "the second item of the running apps menu added nothing: $(prefs_field quietRules)"
case "$(prefs_field quietRules)" in
*trayer*) fail "the running apps menu offered the tray host: $(prefs_field quietRules)" ;;
esac
second=$(prefs_field quietRules | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin)[1]["name"])')
ui_click "Remove $second" --within "tocka Settings" || fail "no remove button for $second"
wait_for 5 prefs_field_is quietRules "$want" || fail "removing $second left $(prefs_field quietRules)"
pass "the running apps menu lists the xterm and xmessage ($second), never the tray host or tocka"

click_xterm_recorded muted
[ "$bursts" = 0 ] || fail "with a quiet rule for $xterm_id a click into the xterm still sounds (peak $peak)"
pass "clicks into the xterm are silent once its rule is added"

# "Add app…" offers the installed applications (the session's system ones).
xdotool windowactivate --sync "$(settings_window)" >/dev/null 2>&1
ui_click "Add app…" --within "tocka Settings" || fail "no \"Add app…\" button"
ui_wait "Installed apps" --within "Add Apps" || fail "\"Add app…\" opened no chooser"
ui_click "Filter apps" --within "Add Apps" || fail "the chooser has no filter"
type_keys "vim"
ui_click "Vim" --role "list item" --within "Add Apps" || fail "the chooser does not list Vim under \"vim\""
screenshot "$E2E_LOG_DIR/quiet-apps-chooser.png"
ui_click "OK" --within "Add Apps" || fail "no OK in the chooser"
ui_gone "Installed apps" --timeout 10 || fail "the chooser stayed open after OK"
want="[$(rule_json "$xterm_id" XTerm), $(rule_json vim Vim)]"
wait_for 5 prefs_field_is quietRules "$want" || fail "choosing Vim stored $(prefs_field quietRules)"
ui_click "Remove Vim" --within "tocka Settings" || fail "no remove button for Vim"
ui_gone "Remove Vim" --timeout 10 || fail "removing Vim left its row"
pass "\"Add app…\" adds an installed app after the others; removing it keeps the xterm's rule"

# ---------------------------------------------------------------- calls
ui_click "Quiet On Calls" --role "$row_role" --within "tocka Settings" || fail "could not click \"Quiet On Calls\""
ui_wait "Mute click sounds while I'm on a call" --role "check box" --state checked ||
  fail "\"Mute click sounds while I'm on a call\" is not shown ticked"
ui_wait "No microphone in use." --within "tocka Settings" || fail "the calls pane does not say no microphone is in use"
screenshot "$E2E_LOG_DIR/calls-free.png"

# Within one poll of the microphone (3 s) and one tick of the pane (2 s), with room to spare.
mic_busy_start
ui_wait "A microphone is in use. Click sounds are paused." --within "tocka Settings" --timeout 7 ||
  fail "recording from the microphone did not show \"A microphone is in use\" within 7 s"
screenshot "$E2E_LOG_DIR/calls-in-use.png"
mic_busy_stop
ui_wait "No microphone in use." --within "tocka Settings" --timeout 7 ||
  fail "the card did not return to \"No microphone in use.\" within 7 s after the recording stopped"
pass "the \"Right now\" card follows the microphone"

ui_click "Mute click sounds while I'm on a call" --role "check box" || fail "could not untick the calls switch"
wait_for 5 prefs_field_is quietOnCalls false || fail "unticking the calls switch stored quietOnCalls $(prefs_field quietOnCalls)"
ui_wait "Call detection is off." --within "tocka Settings" || fail "switched off, the card does not say \"Call detection is off.\""
mic_busy_start
sleep 3.5
ui_find "Call detection is off." --within "tocka Settings" --timeout 2 >/dev/null ||
  fail "with call detection off a recording changed the card"
mic_busy_stop
pass "switched off, the card says \"Call detection is off.\" whatever the microphone does"
