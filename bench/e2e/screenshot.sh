#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# The screenshot studio beside flameshot (its daemon, `flameshot gui` and `flameshot full -p`)
# and ksnip (`ksnip -r`, `ksnip -f -p`), in one private X session, each started by a global hot
# key: tocka by its own (Ctrl+Alt+A area, Ctrl+Alt+S screen), the peers through xbindkeys
# (flameshot Ctrl+Alt+F / Ctrl+Alt+G, ksnip Ctrl+Alt+K / Ctrl+Alt+L; one key per program, so all
# three stay running and the runs can take turns). RUNS rounds, in each every program in turn:
#   - key to dimmed selector on screen: from the XTest key press (bench/e2e/shot_probe.py) to the
#     screen, read back from the root window, showing the pixel under a plain window darker
#     than before; the selector is then cancelled with Escape;
#   - key to full-screen PNG complete: from the key press to inotifywait seeing the PNG closed
#     or moved into its folder. tocka opens its editor first: Ctrl+S is pressed as soon as the
#     editor is mapped and active (the probe that pressed the key watches the active window
#     itself, no process started in between), and the editor is closed afterwards; its time is
#     also given in two parts (key to editor active, Ctrl+S to PNG). The PNG's size in bytes.
#
#   bench/e2e/screenshot.sh [BUILD_DIR]       (default: build)
#   RUNS=20 bench/e2e/screenshot.sh build      (needs flameshot, ksnip, xbindkeys, inotify-tools)
set -uo pipefail
# shellcheck source=bench/e2e/in_session.sh
source "$(dirname "$0")/in_session.sh" 2400 "$@"
runs=${RUNS:-20}
out="$E2E_ROOT/screenshot-bench"
mkdir -p "$out/tocka" "$out/flameshot" "$out/ksnip"
for tool in flameshot ksnip xbindkeys inotifywait; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup-deps bench)"
done
probe() { "$E2E_PYTHON" "$here/shot_probe.py" "$@"; }

# Ctrl+Alt+A and Ctrl+Alt+S: the Mac key codes of A (0) and S (1), control 4096 + option 2048.
defaults_set tool.screenshot-studio "{\"json\": {\"areaHotKey\": {\"keyCode\": 0, \"modifiers\": 6144, \"display\": \"Ctrl+Alt+A\"},
  \"screenHotKey\": {\"keyCode\": 1, \"modifiers\": 6144, \"display\": \"Ctrl+Alt+S\"}, \"saveFolder\": \"$out/tocka\"}}"
mkdir -p "$HOME/.config/flameshot"
cat >"$HOME/.config/flameshot/flameshot.ini" <<EOF
[General]
showHelp=false
showStartupLaunchMessage=false
showDesktopNotification=false
startupLaunch=false
savePath=$out/flameshot
EOF
cat >"$out/xbindkeys.rc" <<EOF
"flameshot gui"
  Control+Alt + f
"flameshot full -p $out/flameshot"
  Control+Alt + g
"ksnip -r"
  Control+Alt + k
"sh -c 'exec ksnip -f -p $out/ksnip/ksnip-\$(date +%s%N).png'"
  Control+Alt + l
EOF

# A plain window under the point the selectors are watched at.
convert -size 600x400 xc:'#3366CC' "$E2E_ROOT/plain.png" || fail "could not draw the plain window"
display -title shot-bench-plain -geometry +340+200 "$E2E_ROOT/plain.png" &
_e2e_started_pids+=("$!")
wait_for 20 eval 'xdotool search --onlyvisible --name "^shot-bench-plain$" >/dev/null' || fail "the plain window did not show"
spot_x=640 spot_y=400
spot_plain() {
  import -window root -crop "1x1+$spot_x+$spot_y" "$E2E_ROOT/spot.png" 2>/dev/null && [ "$(pixel_hex "$E2E_ROOT/spot.png" 0 0)" = 3366CC ]
}
wait_for 10 spot_plain || fail "the plain window is not under ($spot_x, $spot_y)"

start_tocka
flameshot >>"$E2E_LOG_DIR/flameshot.log" 2>&1 &
_e2e_started_pids+=("$!")
xbindkeys -n -f "$out/xbindkeys.rc" >>"$E2E_LOG_DIR/xbindkeys.log" 2>&1 &
_e2e_started_pids+=("$!")
sleep 3 # the daemons settle; nothing is measured yet
pointer_to 1200 760

editor_shown() { xdotool search --onlyvisible --name '^Screenshot — ' 2>/dev/null | head -1; }
no_editor() { ! editor_shown >/dev/null; }
no_process() { ! pgrep -f "$1" >/dev/null; }
# After a selector was cancelled: the program it belongs to is back at rest.
settle() {
  case $1 in
    tocka) wait_for 10 eval '! xdotool search --onlyvisible --name "^Capture an area$" >/dev/null 2>&1' ;;
    flameshot) wait_for 10 no_process "flameshot gui" ;;
    ksnip) pkill -f "^ksnip" 2>/dev/null; wait_for 10 no_process "^ksnip" ;;
  esac
  wait_for 10 spot_plain || echo "note: the screen did not come back after $1's selector" >&2
}
declare -A area_keys=([tocka]=Control_L+Alt_L+a [flameshot]=Control_L+Alt_L+f [ksnip]=Control_L+Alt_L+k)
declare -A full_keys=([tocka]=Control_L+Alt_L+s [flameshot]=Control_L+Alt_L+g [ksnip]=Control_L+Alt_L+l)

for ((i = 1; i <= runs; i++)); do
  for who in tocka flameshot ksnip; do
    # ---------------------------------------------------------------- key to dimmed selector
    read -r pressed shown < <(probe dims "${area_keys[$who]}" "$spot_x" "$spot_y" 10)
    if [ "$shown" = -1 ]; then
      echo "-1" >>"$out/selector-$who"
    else
      awk -v a="$pressed" -v b="$shown" 'BEGIN { printf "%.2f\n", (b - a) * 1000 }' >>"$out/selector-$who"
    fi
    xdotool key Escape
    settle "$who"

    # ---------------------------------------------------------------- key to full-screen PNG
    probe watch "$out/$who" 30 >"$out/watch" &
    watcher=$!
    wait_for 10 grep -qx ready "$out/watch" || fail "inotifywait did not start"
    if [ "$who" = tocka ]; then
      # The probe presses the key, reads the active window in a loop and presses Ctrl+S as
      # soon as the editor is mapped and has the focus.
      read -r pressed saving editor < <(probe save "${full_keys[$who]}" "Screenshot — " 10)
      [ "$saving" != -1 ] || fail "run $i: Ctrl+Alt+S opened no editor"
    else
      pressed=$(probe chord "${full_keys[$who]}")
    fi
    wait "$watcher"
    read -r done name < <(tail -n 1 "$out/watch")
    if [ "$done" = -1 ] || [ -z "$name" ]; then
      # Counted as not done (the results say how many); the rounds go on.
      echo "run $i: $who wrote no PNG into $out/$who within 30 s" >&2
      echo "-1 -1 -" >>"$out/full-$who"
      [ "$who" = tocka ] && { echo "-1 -1" >>"$out/full-tocka-parts"; editor_shown >/dev/null && press_keys_in "$(editor_shown)" Escape; }
      pkill -f "^ksnip" 2>/dev/null
      continue
    fi
    wait_for 10 eval "[ -s \"$out/$who/$name\" ]" || fail "run $i: $who's $name is empty"
    echo "$(awk -v a="$pressed" -v b="$done" 'BEGIN { printf "%.2f", (b - a) * 1000 }') $(stat -c %s "$out/$who/$name") $(png_size "$out/$who/$name")" >>"$out/full-$who"
    if [ "$who" = tocka ]; then
      awk -v a="$pressed" -v s="$saving" -v b="$done" 'BEGIN { printf "%.2f %.2f\n", (s - a) * 1000, (b - s) * 1000 }' >>"$out/full-tocka-parts"
      press_keys_in "$editor" Escape
      wait_for 10 no_editor || fail "run $i: the editor stayed open"
    fi
    [ "$who" = ksnip ] && wait_for 20 no_process "^ksnip -f"
  done
done
stop_tocka

# ---------------------------------------------------------------- results
"$E2E_PYTHON" - "$out" "$runs" <<'PY'
import os, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
def column(name, index=0):
    with open(os.path.join(out, name)) as f:
        return [float(line.split()[index]) for line in f if line.strip()]
def cell(values):
    good = [v for v in values if v >= 0]
    if not good:
        return "none shown"
    missed = len(values) - len(good)
    text = "%.1f (%.1f-%.1f)" % (statistics.median(good), min(good), max(good))
    return text + (" [%d not shown]" % missed if missed else "")
who = ["tocka", "flameshot", "ksnip"]
print("%-34s %-26s %-26s %-26s" % ("", *who))
print("%-34s %-26s %-26s %-26s" % ("key to dimmed selector, ms", *[cell(column("selector-" + w)) for w in who]))
print("%-34s %-26s %-26s %-26s" % ("key to full-screen PNG, ms", *[cell(column("full-" + w)) for w in who]))
print("%-34s %-26s %-26s %-26s" % ("PNG bytes", *["%d" % statistics.median([v for v in column("full-" + w, 1) if v >= 0]) for w in who]))
print("tocka: key to editor active %s ms, Ctrl+S to PNG %s ms" % (cell(column("full-tocka-parts", 0)), cell(column("full-tocka-parts", 1))))
with open(os.path.join(out, "full-tocka")) as f:
    sizes = {line.split()[2] for line in f if line.strip() and line.split()[2] != "-"}
print("tocka's PNG size(s): %s" % " ".join(sorted(sizes)))
def med(name, index=0):
    good = [v for v in column(name, index) if v >= 0]
    return statistics.median(good) if good else float("nan")
sel = {w: med("selector-" + w) for w in who}
full = {w: med("full-" + w) for w in who}
size = {w: med("full-" + w, 1) for w in who}
print("selector: tocka / faster peer = %.2f (target <= 0.5)" % (sel["tocka"] / min(sel["flameshot"], sel["ksnip"])))
print("full-screen PNG: tocka / faster peer = %.2f (target <= 1.0)" % (full["tocka"] / min(full["flameshot"], full["ksnip"])))
print("bytes: tocka / smaller peer = %.2f (target <= 1.0)" % (size["tocka"] / min(size["flameshot"], size["ksnip"])))
print("(medians (min-max) of %d runs each, taking turns)" % runs)
PY
