#!/usr/bin/env bash
# The Stats pane as a user sees it, opened from the tray's "Stats": after clicks into an xterm it
# shows today's count, the total, a one-day streak and the xterm among the most-clicked apps;
# more clicks show up within 3 s while the pane stays open; today's bar is the tallest, in the
# brand orange. The share card goes to the clipboard as a PNG alone (1080×1350, cream corner),
# is saved in landscape (1600×900) to a typed path, and a save into a read-only folder shows the
# reason and leaves no file. "Erase stats" zeroes the pane at once and empties "stats.json".
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"

orange='#FF5A1F' cream='#FBF7F0'
win="tocka Settings"
stats=$(stats_file)
out="$E2E_ROOT/cards"
mkdir -p "$out"

# The value line of the stat tile TITLE (its first child is the title, the second the value).
tile_value() { ui_children "$1" --within "$win" --timeout 5 | sed -n 2p; }
tile_is() { [ "$(tile_value "$1")" = "$2" ]; }

# Opens the tray menu and chooses "Stats" (counted from the bottom: "Quit tocka", "Settings…",
# "More Tools", "What's New…", "Stats"; the disabled "Check for Updates…" is passed over).
open_stats_from_tray() {
  local icon ix iy
  icon=$(tray_icon_window) || fail "no tray icon"
  read -r ix iy < <(window_center "$icon")
  wait_for 5 tray_menu_closed || fail "a menu of tocka is still open"
  click_at "$ix" "$iy"
  wait_for 5 tray_menu >/dev/null || fail "clicking the tray icon opened no menu"
  press_keys Up Up Up Up Up Return
  wait_for 15 settings_window || fail "the tray's \"Stats\" opened no settings window"
  ui_wait "Stats" --role "table cell" --within Sidebar --state selected >/dev/null ||
    fail "the tray's \"Stats\" did not select the Stats pane"
  ui_wait "Today" --within "$win" >/dev/null || fail "the Stats pane shows no \"Today\" tile"
}

# Wheel-scrolls the settings pane until NAME is in view (the pane is taller than the window).
scroll_to() {
  local i
  for i in $(seq 40); do
    ui_find "$@" --in-view --timeout 1 >/dev/null 2>&1 && return 0
    pointer_to 740 450
    xdotool click 5
  done
  fail "could not scroll $1 into view"
}

# Pixels near COLOR in the rectangle X Y W H of the image FILE.
color_in_rect() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -fuzz 6% -fill '#00FF01' -opaque "$6" \
    -fill black +opaque '#00FF01' -fill white -opaque '#00FF01' -colorspace Gray \
    -format '%[fx:round(mean*w*h)]' info:
}


# ---------------------------------------------------------------- counts after clicks
clicks=5 more=3
xsetroot -solid black
a11y_enable
start_xterm 30x8+10+620
start_tocka
pointer_to "$XTERM_X" "$XTERM_Y"
xdotool click --repeat "$clicks" --delay 150 1
open_stats_from_tray
today=$(date +%F)
# The click that opened the tray menu counts too.
total=$((clicks + 1))
wait_for 5 tile_is Today "$total" || fail "Today reads \"$(tile_value Today)\" after $total clicks"
tile_is "All time" "$total" || fail "All time reads \"$(tile_value "All time")\" after $total clicks"
tile_is Streak "1 d" || fail "Streak reads \"$(tile_value Streak)\" after clicks today"
mapfile -t rows < <(ui_children "Most-clicked apps" --role filler --within "$win" --timeout 5)
[ "${#rows[@]}" = 1 ] || fail "\"Most-clicked apps\" lists ${#rows[@]} rows after clicks into one xterm: ${rows[*]}"
app_name=${rows[0]}
[[ "${app_name,,}" == *xterm* ]] || fail "the most-clicked app is \"$app_name\", not the xterm"
app_clicks=$(ui_children "$app_name" --within "Most-clicked apps" --timeout 5 | sed -n 2p)
# The tray's click counts for the app in front then, the xterm.
[ "$app_clicks" = "$total" ] || fail "\"$app_name\" shows $app_clicks clicks, not $total"
pass "Stats shows Today $total, All time $total, Streak 1 d and \"$app_name\" with $total"

# More clicks, the pane left open: it refreshes by itself.
pointer_to "$XTERM_X" "$XTERM_Y"
xdotool click --repeat "$more" --delay 150 1
total=$((total + more))
wait_for 3 tile_is Today "$total" ||
  fail "Today reads \"$(tile_value Today)\" 3 s after $more more clicks, not $total"
pass "after $more more clicks Today reads $total within 3 s without reopening"

# Today's bar (the chart's last column) is the tallest, in the brand orange.
xdotool windowactivate --sync "$(settings_window)" >/dev/null 2>&1
scroll_to "Last 14 days" --role filler
mapfile -t columns < <(ui_children "Last 14 days" --role filler --within "$win" --geometry)
[ "${#columns[@]}" = 14 ] || fail "the chart has ${#columns[@]} columns, not 14"
[[ "${columns[13]}" == *": $total clicks" ]] || fail "the last column is \"${columns[13]}\", not today's"
shot="$E2E_ROOT/stats-pane.png"
screenshot "$shot"
best=0 best_at=-1 i=0
for line in "${columns[@]}"; do
  read -r x y w h _ <<<"$line"
  n=$(color_in_rect "$shot" "$x" "$y" "$w" "$h" "$orange")
  counts+=("$n")
  if [ "$n" -gt "$best" ]; then best=$n best_at=$i; fi
  i=$((i + 1))
done
[ "$best_at" = 13 ] || fail "the most orange column is #$best_at, not today's (orange pixels: ${counts[*]})"
for i in $(seq 0 12); do
  [ $((counts[i] * 3)) -lt "$best" ] || fail "day #$i's bar is nearly as tall as today's (${counts[*]})"
done
pass "today's bar is the tallest, in $orange (${best} pixels; the others ${counts[*]:0:13})"

# ---------------------------------------------------------------- the share card
scroll_to "Copy image" --role "push button"
ui_click "Copy image" --role "push button" --within "$win" || fail "no \"Copy image\" button"
ui_wait "Copied to the clipboard." --within "$win" >/dev/null || fail "\"Copy image\" shows no \"Copied to the clipboard.\""
wait_for 5 clipboard_is_png_only || fail "the clipboard offers \"$(clipboard_types | tr '\n' ' ')\", not image/png alone"
xclip -selection clipboard -t image/png -o >"$out/copied.png" || fail "could not paste the image"
[ "$(png_size "$out/copied.png")" = 1080x1350 ] || fail "the copied card is $(png_size "$out/copied.png"), not 1080x1350"
corner=$(pixel_hex "$out/copied.png" 3 3)
[ "$corner" = "${cream#\#}" ] || fail "the copied card's corner is #$corner, not cream $cream"
pass "\"Copy image\" puts a 1080x1350 PNG alone on the clipboard, its corner cream"

# Landscape, then "Save PNG…" to a typed path.
save_to() {
  scroll_to "Save PNG…" --role "push button"
  ui_click "Save PNG…" --role "push button" --within "$win" || fail "no \"Save PNG…\" button"
  wait_for 15 xdotool search --onlyvisible --name '^Save PNG$' || fail "\"Save PNG…\" opened no file dialog"
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Save PNG$' | head -n 1)" >/dev/null 2>&1
  press_keys ctrl+a
  type_keys "$1"
  press_keys Return
  wait_for 10 _no_save_dialog || fail "the file dialog stayed open after typing $1"
}
_no_save_dialog() { ! xdotool search --onlyvisible --name '^Save PNG$' >/dev/null 2>&1; }

ui_click "Landscape" --within "$win" || fail "no \"Landscape\" choice"
ui_wait "Landscape" --within "$win" --state checked >/dev/null || fail "\"Landscape\" is not chosen after clicking it"
save_to "$out/landscape"
ui_wait "Saved." --within "$win" >/dev/null || fail "saving shows no \"Saved.\""
[ -f "$out/landscape.png" ] || fail "no $out/landscape.png after saving ($(ls "$out"))"
[ "$(png_size "$out/landscape.png")" = 1600x900 ] || fail "the saved card is $(png_size "$out/landscape.png"), not 1600x900"
pass "Landscape then \"Save PNG…\" to a typed path writes a 1600x900 PNG (\".png\" added) and shows \"Saved.\""

# A read-only folder: the reason shows, nothing is left there. (Root ignores modes: a read-only
# mount then, or, where root may not mount (a container), /proc, where nobody creates files.)
ro="$E2E_ROOT/readonly"
mkdir -p "$ro"
if [ "$(id -u)" != 0 ]; then
  chmod 555 "$ro"
elif mount -t tmpfs -o ro,size=1m tmpfs "$ro" 2>/dev/null; then
  trap 'umount "$ro" 2>/dev/null; _e2e_cleanup' EXIT
else
  ro=/proc
fi
proc_before=$(ls -A /proc | grep -c '^card' || true)
save_to "$ro/card.png"
failure_shown() { ui_tree 2>/dev/null | grep -o "'Could not save the image: [^']*'" | head -n 1 | grep .; }
wait_for 10 failure_shown || fail "saving into a read-only folder shows no reason"
reason=$(failure_shown)
[[ "$reason" == *"Could not save the image: "?* ]] || fail "saving into a read-only folder shows no reason"
ui_find "Saved." --within "$win" --timeout 1 >/dev/null 2>&1 && fail "\"Saved.\" still shows after the failed save"
if [ "$ro" = /proc ]; then
  [ "$(ls -A /proc | grep -c '^card' || true)" = "$proc_before" ] || fail "the failed save left a file in /proc"
else
  [ -z "$(ls -A "$ro")" ] || fail "the failed save left $(ls -A "$ro") in the read-only folder"
fi
pass "saving into a read-only folder shows $reason and leaves nothing behind"

# ---------------------------------------------------------------- erase
# Stored first (the store writes at the end of a run), so the erase has days to remove.
close_settings
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
stats_get days | grep -qx "$today" || fail "stats.json holds no day for $today after the run: $(cat "$stats")"
start_tocka
open_stats_from_tray
[ "$(tile_value "All time")" -gt "$total" ] 2>/dev/null || fail "All time reads \"$(tile_value "All time")\" after a restart"
scroll_to "Reset all stats…" --role "push button"
ui_click "Reset all stats…" --role "push button" --within "$win" || fail "no \"Reset all stats…\" button"
# "Erase stats" pressed from the keyboard: a click on it would itself be counted, and on a busy
# machine its count can land after the erase.
ui_wait "Erase stats" --role "push button" >/dev/null || fail "the confirmation shows no \"Erase stats\""
for _ in 1 2 3 4; do
  ui_has_state "Erase stats" focused --role "push button" && break
  press_keys shift+Tab
done
ui_has_state "Erase stats" focused --role "push button" || fail "Shift+Tab does not reach \"Erase stats\""
press_keys space
wait_for 2 tile_is Today 0 || fail "Today reads \"$(tile_value Today)\" right after erasing"
tile_is "All time" 0 || fail "All time reads \"$(tile_value "All time")\" right after erasing"
no_days() { [ -z "$(stats_get days 2>/dev/null)" ] && [ -s "$stats" ]; }
wait_for 2 no_days || fail "2 s after erasing, stats.json still holds days: $(stats_get days | tr '\n' ' ')"
pass "\"Erase stats\" zeroes the pane at once and stats.json holds no days within 2 s"

stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
