#!/usr/bin/env bash
# Notes & Tasks as a user meets it:
#   - tray "Notes & Tasks…" opens the window; typed text and two tasks reach today's file within
#     moments; one ticked reads "1 to do"; everything is back after a restart;
#   - a prepared yesterday with three open tasks: the tray reads "Notes & Tasks (3 to do)…" and
#     today's file holds them, each naming its origin (carriedFromID);
#   - a recurring task for today's weekday added in the pane appears in today's list at once;
#   - the pane's "Show in Files" hands the notes folder to the file manager;
#   - "Export today as Markdown…" writes the day's Markdown exactly;
#   - typing still waiting to be written when SIGTERM comes is saved first.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

notes="$XDG_DATA_HOME/Tocka/notes"
today=$(date +%Y-%m-%d)
yesterday=$(date -d yesterday +%Y-%m-%d)
day_file="$notes/$today.json"
win="Notes & Tasks"
# A value of today's file: day_q 'len(d["tasks"])'.
day_q() { "$E2E_PYTHON" -c "import json, sys; d = json.load(open(sys.argv[1])); print($1)" "$day_file" 2>/dev/null; }
day_is() { [ "$(day_q "$1")" = "$2" ]; }
# Walks the tray's "More Tools" to the Notes item (after the focus timer's two)
# listening for NAME; with "open", chooses it.
notes_item_heard() {
  ui_focus_listen "$1" 20
  tray_menu_keys Up Up Up Right $(more_tools_downs "Notes & Tasks…")
  ui_focus_heard
  local heard=$?
  if [ "${2:-}" = open ]; then press_keys Return; else press_keys Escape Escape; fi
  wait_for 5 tray_menu_closed || fail "tocka's menu stayed open"
  return $heard
}

a11y_enable
start_tocka

# ---------------------------------------------------------------- writing today
notes_item_heard "Notes & Tasks…" open || fail "the tray's Notes item was not heard: $(cat "$E2E_ROOT/focus.log")"
ui_wait "Today's note" --within "$win" >/dev/null || fail "\"Notes & Tasks…\" opened no window"
[ -e "$day_file" ] && fail "an untouched day left a file"
ui_click "Today's note" --within "$win" || fail "no note editor"
type_keys "Call the dentist"
ui_click "Add a task" --within "$win" || fail "no \"Add a task\" field"
type_keys "Buy milk"
press_keys Return
type_keys "Send report"
press_keys Return
wait_for 5 day_is 'd["text"] + "|" + "|".join(t["title"] for t in d["tasks"])' "Call the dentist|Buy milk|Send report" ||
  fail "today's file holds $(cat "$day_file" 2>/dev/null)"
stat -c %a "$day_file" | grep -qx 600 || fail "today's file has mode $(stat -c %a "$day_file")"
stat -c %a "$notes" | grep -qx 700 || fail "the notes folder has mode $(stat -c %a "$notes")"
ui_click "Mark Send report done" --within "$win" || fail "no check button for \"Send report\""
ui_wait "1 to do" --within "$win" >/dev/null || fail "one task ticked does not read \"1 to do\""
wait_for 5 day_is '[t["done"] for t in d["tasks"]]' "[False, True]" || fail "the tick did not reach the file"
screenshot "$E2E_ROOT/notes-window.png"
pass "typed text and two tasks reach today's file; one ticked reads \"1 to do\""

# Dragged by its check button onto the top of "Buy milk", "Send report" comes first.
read -r sx sy sw sh < <(ui_find "Mark Send report not done" --within "$win" --in-view) && [ -n "$sh" ] ||
  fail "no check button for the ticked \"Send report\""
read -r bx by bw bh < <(ui_find "Mark Buy milk done" --within "$win" --in-view) && [ -n "$bh" ] ||
  fail "no check button for \"Buy milk\""
xsend drag $((sx + sw / 2)) $((sy + sh / 2)) $((bx + bw / 2)) $((by + 2)) --steps 16
xsend up
wait_for 5 day_is '"|".join(t["title"] for t in d["tasks"])' "Send report|Buy milk" ||
  fail "the dragged task did not move: $(cat "$day_file" 2>/dev/null)"
ui_wait "1 to do" --within "$win" >/dev/null || fail "the moved task lost its tick"
pass "a task dragged by its check button to the top of the list is saved there"

stop_tocka
start_tocka
notes_item_heard "Notes & Tasks (1 to do)…" open || fail "after a restart the tray item was heard as $(cat "$E2E_ROOT/focus.log")"
ui_wait "1 to do" --within "$win" >/dev/null || fail "after a restart the window does not read \"1 to do\""
[ "$(ui_text "Today's note" --within "$win")" = "Call the dentist" ] || fail "after a restart the note reads $(ui_text "Today's note" --within "$win")"
pass "everything is back after a restart"

# ---------------------------------------------------------------- export
open_settings
swin="tocka Settings"
if ! ui_find "Notes & Tasks" --within Sidebar --timeout 2 >/dev/null 2>&1; then
  ui_click "More Tools" --within Sidebar || fail "no \"More Tools\" row in the settings sidebar"
  press_keys asterisk
fi
ui_click "Notes & Tasks" --within Sidebar --timeout 5 2>/dev/null || type_keys "Notes"
ui_wait "One plain-text note and a task list per day, saved as files in ~/.local/share/Tocka/notes on this computer." --within "$swin" >/dev/null ||
  fail "the pane does not say where the notes are"
screenshot "$E2E_ROOT/notes-pane.png"
file_manager_start
ui_click "Show in Files" --within "$swin" || fail "no \"Show in Files\" button"
notes_shown() { file_manager_calls | grep -xF "ShowItems	file://$notes" >/dev/null; }
wait_for 20 notes_shown || fail "the file manager got \"$(file_manager_calls)\", not ShowItems of $notes"
pass "\"Show in Files\" shows the notes folder in the file manager"
ui_click "Export today as Markdown…" --within "$swin" || fail "no export button"
ui_wait "File name:" --labelled --timeout 20 >/dev/null || fail "the export opened no save dialog"
ui_click "File name:" --labelled || fail "no file name field in the dialog"
press_keys ctrl+a
type_keys "$HOME/exported"
press_keys Return
wait_for 10 test -e "$HOME/exported.md" || fail "the export wrote no $HOME/exported.md"
expected=$(printf '# %s\n\nCall the dentist\n\n## Tasks\n\n- [x] Send report\n- [ ] Buy milk\n' "$today"; echo x)
[ "$(cat "$HOME/exported.md"; echo x)" = "$expected" ] || fail "the export reads: $(cat "$HOME/exported.md")"
pass "\"Export today as Markdown…\" writes the day's Markdown"

# ---------------------------------------------------------------- a recurring task for today
weekday=$(($(date +%u) % 7 + 1)) # 1 = Sunday
ui_click "New recurring task" --within "$swin" || fail "no field for a recurring task"
type_keys "Water plants"
ui_click "Every day" --role "combo box" --within "$swin" || fail "no rule chooser"
# The rule's list is open before the keys walk it.
ui_wait "Every $(LC_ALL=C date +%A)" >/dev/null || fail "the rule chooser's list did not open"
for _ in $(seq 1 $((weekday + 1))); do press_keys Down; done
press_keys Return
ui_wait "Every $(LC_ALL=C date +%A)" --role "combo box" --within "$swin" >/dev/null ||
  fail "the rule chooser does not show today's weekday"
ui_click "Add" --role "push button" --within "$swin" || fail "no Add button for the recurring task"
wait_for 5 day_is '[t["title"] for t in d["tasks"] if t.get("recurringID")]' "['Water plants']" ||
  fail "the recurring task did not reach today: $(cat "$day_file")"
ui_wait "Mark Water plants done" --within "$win" >/dev/null || fail "the window does not list the recurring task"
pass "a recurring task for today's weekday appears at once"

# A write still waiting for the typing to pause is made before the app ends (SIGTERM). The tray
# item brings the window, under the settings window now, to the front.
tray_menu_keys Up Up Up Right $(more_tools_downs "Notes & Tasks…") Return
wait_for 5 tray_menu_closed || fail "tocka's menu stayed open"
wait_for 10 sh -c "xdotool getactivewindow getwindowname | grep -qx 'Notes & Tasks'" || fail "the Notes & Tasks window did not come to the front"
ui_click "Today's note" --within "$win" || fail "no note editor"
press_keys ctrl+End
type_keys " soon"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
day_is 'd["text"]' "Call the dentist soon" || fail "the last typing was lost at SIGTERM: the file says $(day_q 'd["text"]')"
pass "typing just before SIGTERM is saved"

# ---------------------------------------------------------------- carried over
rm -f "$day_file"
"$E2E_PYTHON" - "$notes/$yesterday.json" "$yesterday" <<'PY'
import json, sys, uuid
tasks = [{"id": str(uuid.uuid4()).upper(), "title": t, "done": False} for t in ("One", "Two", "Three")]
tasks.append({"id": str(uuid.uuid4()).upper(), "title": "Finished", "done": True})
json.dump({"day": sys.argv[2], "text": "yesterday", "tasks": tasks}, open(sys.argv[1], "w"))
PY
start_tocka
notes_item_heard "Notes & Tasks (4 to do)…" || fail "with three carried tasks and the recurring one the tray item was heard as $(cat "$E2E_ROOT/focus.log")"
wait_for 5 day_is 'len([t for t in d["tasks"] if t.get("carriedFromID")])' 3 || fail "today's file holds $(cat "$day_file" 2>/dev/null)"
yesterday_ids=$("$E2E_PYTHON" -c 'import json, sys; print(sorted(t["id"] for t in json.load(open(sys.argv[1]))["tasks"] if not t["done"]))' "$notes/$yesterday.json")
[ "$(day_q 'sorted(t["carriedFromID"] for t in d["tasks"] if t.get("carriedFromID"))')" = "$yesterday_ids" ] ||
  fail "the carried tasks do not name yesterday's tasks"
pass "yesterday's three open tasks are carried over, naming their origin"
stop_tocka
