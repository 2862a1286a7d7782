#!/usr/bin/env bash
# The desktop companion as a user meets it: stored on, a small tocka window sits 24 px inside the
# work area's bottom-right corner, above other windows, on every desktop, out of the taskbar,
# never taking the focus, and only its drawn parts take clicks. It reacts to clicks elsewhere
# (surprised, excited, dizzy with its line and day flag), loves a resting pointer, follows a drag
# and keeps its place across a SIGTERM and a relaunch, and comes back onto a screen that remains
# when the one it sat on goes away. Moods are read by AT-SPI.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

scale=${E2E_SCALE:-1}

pet_window() { xdotool search --name '^tocka companion$' 2>/dev/null | head -1; }
_pet_mapped() { pet=$(pet_window); [ -n "$pet" ] && xwininfo -id "$pet" | grep -q 'IsViewable'; }
# "X Y W H" of the pet window on the screen.
pet_geometry() {
  xwininfo -id "$pet" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END { print x, y, w, h }'
}
mood_is() { ui_wait "Zib, the tocka companion, $1" --timeout "${2:-10}" >/dev/null; }
_origin_is() { [ "$(defaults_get pet.origin)" = "$1" ]; }
_active_is_xterm() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$XTERM_WIN" ]; }

a11y_enable
prefs_set '{"petEnabled": true, "petChatty": true}'
# A large xterm reaching under the pet's corner, and a small one in front that has the focus.
start_xterm "$((200 * scale))x$((60 * scale))+0+0"
under=$XTERM_WIN
start_xterm 60x10+40+40
start_tocka
wait_for 20 _pet_mapped || fail "no pet window appeared"
read -r px py pw ph < <(pet_geometry)
[ "$pw" = $((211 * scale)) ] && [ "$ph" = $((182 * scale)) ] || fail "the pet window is ${pw}x$ph, not 211x182"
[ "$((px + pw))" = $(((1280 - 24) * scale)) ] && [ "$((py + ph))" = $(((800 - 24) * scale)) ] ||
  fail "the pet window sits at $px,$py, not 24 px inside the bottom-right corner"
states=$(xprop -id "$pet" _NET_WM_STATE)
for s in ABOVE SKIP_TASKBAR SKIP_PAGER; do
  grep -q "_NET_WM_STATE_$s" <<<"$states" || fail "the pet window lacks _NET_WM_STATE_$s ($states)"
done
# On every desktop: openbox says so by the desktop number "all" (it keeps no STICKY state).
desktop=$(xprop -id "$pet" _NET_WM_DESKTOP)
grep -q "_NET_WM_STATE_STICKY" <<<"$states" || grep -q '= 4294967295' <<<"$desktop" ||
  fail "the pet window is not on every desktop ($states; $desktop)"
wait_for 5 _origin_is "{1045, 24}" || fail "pet.origin is $(defaults_get pet.origin), not {1045, 24}"
pass "a 211x182 pet window 24 px inside the corner, above, on every desktop, out of taskbar and pager, at {1045, 24}"

mood_is idle || fail "the pet does not read as idle"
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
# The companion's square sits at the bottom centre; its top corners are clear.
cx=$((px + pw / 2)) cy=$((py + ph - 48 * scale))
click_at "$cx" "$cy"
sleep 0.3
_active_is_xterm || fail "clicking the pet took the focus from the xterm"
# The click on the clear corner reaches the large xterm below, which the window manager then
# activates; had the pet taken it, the small xterm would stay active. The pet sets its input
# region once it has drawn: a click may come before that on a slow machine, so it is tried again.
_active_is_under() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$under" ]; }
for _try in 1 2 3; do
  click_at $((px + 4 * scale)) $((py + 4 * scale))
  wait_for 5 _active_is_under && break
done
_active_is_under || fail "a click on the pet's clear corner did not reach the window below"
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
wait_for 5 _active_is_xterm || fail "the small xterm did not become active again"
pass "clicking the pet leaves the xterm active; its clear corner lets clicks through"

wait_for 10 mood_is idle 1 || true
click_at "$XTERM_X" "$XTERM_Y" 3
mood_is surprised || fail "a right click did not surprise the pet"
mood_is idle || fail "the pet did not come back to idle after the surprise"
pointer_to "$XTERM_X" "$XTERM_Y"
xdotool click --repeat 8 --delay 60 1
mood_is excited || fail "eight quick clicks did not excite the pet"
pass "surprised by a right click, then idle; excited by eight quick clicks"

mood_is idle 15 || fail "the pet did not calm down"
xdotool click --repeat 45 --delay 40 5
mood_is dizzy || fail "45 wheel clicks did not make the pet dizzy"
ui_wait "Whoa. Slower scrolling, please." --timeout 10 >/dev/null || fail "no dizzy line in the bubble"
today=$(date +%Y-%m-%d)
# Asked afresh at each look: the store writes half a second after the change.
_dizzy_flag_stored() { [ "$(defaults_get "pet.hint.dizzy.$today")" = true ]; }
wait_for 5 _dizzy_flag_stored || fail "pet.hint.dizzy.$today was not stored"
pass "dizzy after 45 wheel clicks, saying its line, with the day's flag stored"

mood_is idle 15 || fail "the pet did not stop being dizzy"
pointer_to $((cx - 2)) "$cy"
pointer_to "$cx" "$cy"
mood_is love || fail "the pointer resting on the pet gave no love"
pass "the pointer resting on the pet: love"

# Drag it 300 px to the left by its figure.
pointer_to "$cx" "$cy"
xdotool mousedown 1
for i in 1 2 3 4 5 6; do xdotool mousemove --sync $((cx - i * 50 * scale)) "$cy"; sleep 0.05; done
xdotool mouseup 1
_moved() { read -r nx _ _ _ < <(pet_geometry); [ "$nx" -le $((px - 250 * scale)) ]; }
wait_for 10 _moved || fail "a drag did not move the pet (now at $nx)"
read -r nx ny _ _ < <(pet_geometry)
want="{$(((nx) / scale)), $(((800 * scale - ny - ph) / scale))}"
wait_for 2 _origin_is "$want" || fail "pet.origin is $(defaults_get pet.origin) after the drag, not $want"
stop_tocka TERM
start_tocka
wait_for 20 _pet_mapped || fail "no pet window after the relaunch"
read -r rx ry _ _ < <(pet_geometry)
[ "$rx" = "$nx" ] && [ "$ry" = "$ny" ] || fail "after SIGTERM and a relaunch the pet sits at $rx,$ry, not $nx,$ny"
pass "a drag moves the pet, pet.origin follows and a relaunch after SIGTERM keeps it"

# Two monitors side by side; the pet sits on the right one, which then goes away.
if [ "$scale" = 1 ]; then
  # R first: the pet, right of 640 since the drag, is on the only monitor there is at each step.
  # (With L first, a pet that sees L alone moves onto it, and whether the check below comes
  # before or after that move is a race.)
  xrandr --setmonitor R 640/169x800/106+640+0 none >/dev/null 2>&1 || fail "xrandr could not add monitor R"
  xrandr --setmonitor L 640/169x800/106+0+0 screen >/dev/null 2>&1 || fail "xrandr could not add monitor L"
  _on_right() { read -r qx _ _ _ < <(pet_geometry); [ "$((qx + pw / 2 - 48))" -ge 640 ]; }
  # Dragged over; on a busy machine a drag may end before the pet took it, so it is tried again.
  for _try in 1 2 3; do
    _on_right && break
    read -r rx ry _ _ < <(pet_geometry)
    pointer_to $((rx + pw / 2)) $((ry + ph - 48))
    xdotool mousedown 1
    for i in 1 2 3 4 5 6; do xdotool mousemove --sync $((rx + pw / 2 + i * 60)) $((ry + ph - 48)); sleep 0.05; done
    xdotool mouseup 1
    wait_for 10 _on_right && break
  done
  _on_right || fail "the pet could not be put on the right monitor"
  xrandr --delmonitor R >/dev/null 2>&1 || fail "xrandr could not remove monitor R"
  _on_left() { read -r qx qy _ _ < <(pet_geometry); [ "$((qx + pw / 2 + 48))" -le 640 ]; }
  wait_for 2 _on_left || fail "the pet stayed off the remaining monitor (at $qx)"
  pass "when its monitor goes away the pet moves wholly onto the one that remains"
  xrandr --delmonitor L >/dev/null 2>&1
fi

stop_tocka
