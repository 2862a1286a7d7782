#!/usr/bin/env bash
# Storage Cleanup over a prepared home: caches of 3 MB, 2 MB, 10 KB and a hidden 5 MB, two 2 MB
# thumbnail sizes, a 2 MB npm cache, a fresh .deb in Downloads and a link in ~/.cache to a 5 MB
# folder:
#   - the scan lists exactly the five expected items; Select All and "Move Selected to Trash…"
#     ask "Move 5 items (<du -sxB1 sum>) to the Trash?"; confirmed, trash-list shows their
#     original paths, the pane says what moved and the Trash card grows;
#   - a listed cache replaced after the scan by a link to ~/Documents is not moved ("Couldn't
#     move: <name>.") and ~/Documents is unchanged;
#   - large files at 100 MB: a 600 MB file in ~/Videos is found, copies in a hidden folder and
#     in ~/Applications are not;
#   - Stop mid-walk (40,000 files, the search slowed by a test switch) ends "Stopped after N files.".
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v trash-list >/dev/null || fail "trash-list (trash-cli) is not installed"

fill() { mkdir -p "$(dirname "$1")" && head -c "$2" /dev/urandom >"$1"; }
fill "$XDG_CACHE_HOME/three-app/blob" 3000000
fill "$XDG_CACHE_HOME/two-app/blob" 2000000
fill "$XDG_CACHE_HOME/small-app/blob" 10000
fill "$XDG_CACHE_HOME/.hidden-app/blob" 5000000
fill "$XDG_CACHE_HOME/thumbnails/normal/a.png" 2000000
fill "$XDG_CACHE_HOME/thumbnails/large/a.png" 2000000
fill "$HOME/.npm/_cacache/index" 2000000
fill "$HOME/Downloads/tool_1.0_amd64.deb" 100000
fill "$HOME/elsewhere/blob" 5000000
ln -s "$HOME/elsewhere" "$XDG_CACHE_HOME/linked-app"
fill "$HOME/Documents/letter.txt" 1000
expected=("$XDG_CACHE_HOME/three-app" "$XDG_CACHE_HOME/two-app" "$XDG_CACHE_HOME/thumbnails/normal"
  "$XDG_CACHE_HOME/thumbnails/large" "$HOME/.npm/_cacache")
total=0
for p in "${expected[@]}"; do total=$((total + $(du -sxB1 "$p" | cut -f1))); done
# The size text tocka writes: decimal units, one decimal under 10.
size_text() {
  "$E2E_PYTHON" -c '
import sys
n = int(sys.argv[1]); x = n / 1000.0; u = 0; units = ["KB", "MB", "GB", "TB", "PB"]
while x >= 999.5 and u < 4: x /= 1000.0; u += 1
print(("%.1f" if x < 9.95 else "%.0f") % x + " " + units[u])' "$1"
}
total_text=$(size_text "$total")
# Wheel-scrolls the settings pane up until NAME shows in view.
scroll_up_to() {
  local i x y
  read -r x y < <(window_center "$(settings_window)")
  for i in $(seq 40); do
    ui_find "$@" --in-view --timeout 1 >/dev/null 2>&1 && return 0
    pointer_to $((x + 150)) "$y"
    xdotool click 4
  done
  fail "could not scroll $1 into view"
}

file_manager_start
a11y_enable
# Rests at each progress report of the large-file search, so Stop can be reached (see below).
export TOCKA_TEST_LARGE_FILES_PAUSE_MS=1500
start_tocka
open_tool_pane "Storage Cleanup"
ui_click "Scan" --role "push button" || fail "the pane has no \"Scan\" button"
ui_wait "Scan Again" --role "push button" >/dev/null || fail "the scan did not end"
for name in three-app two-app normal large npm; do
  ui_find "Select $name" --role "check box" >/dev/null || fail "\"$name\" is not listed"
done
for name in small-app .hidden-app linked-app tool_1.0_amd64.deb com.tocka.app; do
  ui_find "Select $name" --role "check box" --timeout 1 >/dev/null 2>&1 && fail "\"$name\" is listed"
done
ui_find "The Trash is empty." >/dev/null || fail "the Trash card does not say it is empty"
screenshot "$E2E_LOG_DIR/storage-cleanup-scanned.png"
pass "the scan lists the 3 MB and 2 MB caches, both thumbnail sizes and the npm cache, nothing else"

scroll_into_view "Select All" --role "push button"
ui_click "Select All" --role "push button" || fail "no \"Select All\""
ui_wait "5 selected, $total_text" >/dev/null || fail "the bar does not read \"5 selected, $total_text\""
ui_click "Move Selected to Trash…" --role "push button" || fail "no \"Move Selected to Trash…\""
ui_wait "Move 5 items ($total_text) to the Trash?" >/dev/null || fail "the dialog does not ask to move 5 items ($total_text)"
screenshot "$E2E_LOG_DIR/storage-cleanup-confirm.png"
ui_click "Move to Trash" --role "push button" || fail "the dialog has no \"Move to Trash\""
moved="Moved 5 items ($total_text) to the Trash. Empty the Trash in your file manager to free the space."
ui_wait "$moved" >/dev/null || fail "the pane does not say \"$moved\""
listed=$(trash-list 2>/dev/null)
for p in "${expected[@]}"; do
  grep -qF " $p" <<<"$listed" || fail "trash-list does not show $p: $listed"
  [ ! -e "$p" ] || fail "$p is still there"
done
ui_wait "$total_text in the Trash. Empty it in your file manager to free the space." >/dev/null ||
  fail "the Trash card did not grow by $total_text"
pass "Select All and the confirmation moved the five; trash-list shows their paths; the Trash card grew"

# A cache listed by a scan, then replaced by a link to ~/Documents.
fill "$XDG_CACHE_HOME/victim-app/blob" 2000000
scroll_up_to "Scan Again" --role "push button"
ui_click "Scan Again" --role "push button" || fail "no \"Scan Again\""
ui_wait "Select victim-app" --role "check box" >/dev/null || fail "the new cache is not listed"
rm -rf "$XDG_CACHE_HOME/victim-app"
ln -s "$HOME/Documents" "$XDG_CACHE_HOME/victim-app"
scroll_into_view "Move victim-app to Trash" --role "push button"
ui_click "Move victim-app to Trash" --role "push button" || fail "the row has no \"Move to Trash\""
ui_wait "Couldn't move: victim-app." >/dev/null || fail "the pane does not say \"Couldn't move: victim-app.\""
[ -f "$HOME/Documents/letter.txt" ] && [ -L "$XDG_CACHE_HOME/victim-app" ] || fail "~/Documents or the link changed"
pass "a cache replaced by a link after the scan is not moved: \"Couldn't move: victim-app.\", ~/Documents unchanged"

# Large files at 100 MB.
mkdir -p "$HOME/Videos" "$HOME/.stash" "$HOME/Applications"
fallocate -l 600000000 "$HOME/Videos/film.mkv" || fail "fallocate failed"
fallocate -l 600000000 "$HOME/.stash/film-copy.mkv"
fallocate -l 600000000 "$HOME/Applications/film-app.bin"
scroll_into_view "Bigger than"
ui_click "Bigger than" || fail "no \"Bigger than\" picker"
press_keys Home Return
ui_click "Find Large Files" --role "push button" || fail "no \"Find Large Files\""
ui_wait "Find Again" --role "push button" >/dev/null || fail "the search did not end"
ui_find "Select film.mkv" --role "check box" >/dev/null || fail "the 600 MB film in ~/Videos was not found"
for name in film-copy.mkv film-app.bin; do
  ui_find "Select $name" --role "check box" --timeout 1 >/dev/null 2>&1 && fail "$name was found"
done
[ "$(defaults_get tool.storage-cleanup | tr -d ' ')" = '{"largeFileThresholdMB":100}' ] ||
  fail "the threshold 100 was not stored: $(defaults_get tool.storage-cleanup)"
screenshot "$E2E_LOG_DIR/storage-cleanup-large.png"
pass "large files at 100 MB: ~/Videos/film.mkv found, the copies in .stash and Applications not"

# Stop mid-walk: 40,000 small files, and the test switch resting at each progress report, keep
# the search running long enough for Stop.
"$E2E_PYTHON" -c '
import os, sys
root = sys.argv[1]
for d in range(40):
    os.makedirs(os.path.join(root, str(d)))
    for f in range(1000):
        open(os.path.join(root, str(d), str(f)), "w").close()
' "$HOME/bulk"
ui_click "Find Again" --role "push button" || fail "no \"Find Again\""
status_reads() { "$E2E_PYTHON" "$E2E_TOOLS/atspi.py" tree 2>/dev/null | grep -q "'$1'"; }
wait_for 30 status_reads "Looked at [0-9,]* files, found [0-9]*…" || fail "the search shows no progress"
ui_click "Stop search" --role "push button" || fail "no \"Stop search\" in view while searching"
wait_for 30 status_reads "Stopped after [0-9,]* files\." || fail "a stopped search does not say \"Stopped after … files.\""
ui_wait "Find Again" --role "push button" >/dev/null || fail "after Stop the search cannot start again"
pass "Stop mid-walk ends the search with \"Stopped after … files.\""

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
