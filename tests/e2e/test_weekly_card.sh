#!/usr/bin/env bash
# "Copy Weekly Card" from the tray's "More Tools": the clipboard then offers a 1080×1080 PNG
# and nothing else, its corner in the stored theme's colour (cream by default, midnight once
# "tool.weekly-card" says so).
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v xclip >/dev/null || fail "xclip is missing (scripts/setup-deps installs it)"

# The card colours of the two themes.
cream=FBF7F0 midnight=1B1A17
out="$E2E_ROOT/weekly"
mkdir -p "$out"

_clipboard_has_text() { clipboard_types | grep -qx UTF8_STRING; }

# Some text on the clipboard first, owned by an xclip of this test: the copy must replace it.
stale_clipboard() {
  printf 'stale text' | xclip -selection clipboard -i >/dev/null 2>&1
  wait_for 5 _clipboard_has_text || fail "could not put text on the clipboard"
  clipboard_is_png_only && fail "the clipboard offers image/png before the copy"
}

# Copies the card from the tray ("More Tools" → "Copy Weekly Card") and checks the clipboard;
# NAME.png keeps the pasted image.
copy_card() {
  local name=$1 corner size
  stale_clipboard
  tray_menu_keys Up Up Up Right $(more_tools_downs "Copy Weekly Card") Return
  wait_for 10 clipboard_is_png_only ||
    fail "$name: after \"Copy Weekly Card\" the clipboard offers \"$(clipboard_types | tr '\n' ' ')\", not image/png alone"
  xclip -selection clipboard -t image/png -o >"$out/$name.png" || fail "$name: could not paste the image"
  size=$(png_size "$out/$name.png")
  [ "$size" = 1080x1080 ] || fail "$name: the weekly card is $size, not 1080x1080"
  corner=$(pixel_hex "$out/$name.png" 2 2)
  echo "$corner"
}

xsetroot -solid black
start_tocka
corner=$(copy_card default) || exit 1
[ "$corner" = "$cream" ] || fail "with no theme stored the card's corner is #$corner, not cream #$cream"
pass "\"Copy Weekly Card\" puts a 1080x1080 PNG alone on the clipboard; with no theme stored its corner is cream"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"

defaults_set tool.weekly-card '{"json": {"theme": "midnight", "showMark": true}}'
start_tocka
corner=$(copy_card midnight) || exit 1
[ "$corner" = "$midnight" ] || fail "with theme midnight stored the card's corner is #$corner, not #$midnight"
# The far corner too: the whole card is drawn on the theme's colour.
far=$(pixel_hex "$out/midnight.png" 1077 1077)
[ "$far" = "$midnight" ] || fail "with theme midnight the bottom-right corner is #$far, not #$midnight"
pass "with theme midnight stored, the copied card is 1080x1080 and its corners are midnight #$midnight"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
