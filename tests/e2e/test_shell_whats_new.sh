#!/usr/bin/env bash
# After an update, What's New shows the releases newer than the last seen version, once:
#   - before onboarding is done it does not open and the last seen version stays;
#   - with onboarding done and an older last seen version the "What's New in tocka" window
#     opens (460 x 520) with one orange mark per note of the newer releases, and the stored
#     version becomes the app's;
#   - "Done" (Return) closes it, and the next launch shows nothing.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

version=$("$TOCKA_BIN" --version | awk '{print $2}')
[ -n "$version" ] || fail "tocka --version printed no version"
old=0.0.1
changelog="${TOCKA_SHARE_DIR:?}/Changelog.json"
[ -s "$changelog" ] || fail "no changelog at $changelog"

# The notes of the changelog's releases newer than $old (versions compared number by number).
notes=$("$E2E_PYTHON" - "$changelog" "$old" <<'PY'
import json, sys
def key(v): return [int(p) for p in v.split(".")]
entries = json.load(open(sys.argv[1], encoding="utf-8"))
print(sum(len(e["notes"]) for e in entries if key(e["version"]) > key(sys.argv[2])))
PY
) || fail "could not read $changelog"
[ "$notes" -gt 0 ] || fail "the changelog has no notes newer than $old; nothing to show"


# Counts the 6 x 6 squares of the brand orange (#FF5A1F) in an image: the notes' marks.
orange_squares() {
  convert "$1" ppm:- | "$E2E_PYTHON" -c '
import sys
blob = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:
    while blob[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not blob[end:end + 1].isspace(): end += 1
    fields.append(blob[pos:end]); pos = end
pos += 1
w, h = int(fields[1]), int(fields[2])
px = blob[pos:pos + w * h * 3]
def orange(i):
    r, g, b = px[3 * i], px[3 * i + 1], px[3 * i + 2]
    return abs(r - 0xFF) <= 6 and abs(g - 0x5A) <= 6 and abs(b - 0x1F) <= 6
seen = bytearray(w * h)
squares = 0
for start in range(w * h):
    if seen[start] or not orange(start): continue
    stack, cells = [start], []
    seen[start] = 1
    while stack:
        i = stack.pop(); cells.append(i)
        x, y = i % w, i // w
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < w and 0 <= ny < h:
                j = ny * w + nx
                if not seen[j] and orange(j):
                    seen[j] = 1; stack.append(j)
    xs = [i % w for i in cells]; ys = [i // w for i in cells]
    if len(cells) == 36 and max(xs) - min(xs) == 5 and max(ys) - min(ys) == 5: squares += 1
print(squares)'
}

# ---------------------------------------------------------------- onboarding not done yet
prefs_set "{\"onboardingDone\": false, \"lastSeenVersion\": \"$old\"}"
start_tocka
wait_for 5 xdotool search --onlyvisible --name '^Welcome to tocka$' || fail "tocka did not open its welcome window"
sleep 1.5
ids=$(whats_new_window) && fail "What's New opened before onboarding was done (window $ids)"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
last_seen_is "$old" || fail "before onboarding lastSeenVersion became \"$(last_seen)\"; it must stay $old"
pass "before onboarding is done What's New stays closed and lastSeenVersion stays $old"

# ---------------------------------------------------------------- an update after onboarding
prefs_set "{\"onboardingDone\": true, \"lastSeenVersion\": \"$old\"}"
start_tocka
wait_for 10 whats_new_window || fail "What's New did not open after an update from $old to $version"
win=$(whats_new_window | head -n 1)
[ "$(whats_new_window | wc -l)" = 1 ] || fail "more than one What's New window: $(whats_new_window | tr '\n' ' ')"
[ "$(_e2e_window_pid "$win")" = "$TOCKA_PID" ] || fail "the What's New window does not belong to tocka"
size=$(xwininfo -id "$win" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}')
[ "$size" = 460x520 ] || fail "the What's New window is $size, not 460x520"
wait_for 5 last_seen_is "$version" ||
  fail "after What's New lastSeenVersion is \"$(last_seen 2>/dev/null)\", not $version"
pass "What's New opened (460x520) and lastSeenVersion became $version"

# Its marks: one per note of the releases newer than $old. Drawn once the window is mapped.
has_marks() {
  import -window "$win" "$E2E_ROOT/whatsnew.png" 2>/dev/null &&
    [ "$(orange_squares "$E2E_ROOT/whatsnew.png")" = "$notes" ]
}
wait_for 10 has_marks ||
  fail "the What's New window shows $(orange_squares "$E2E_ROOT/whatsnew.png") note marks, not $notes"
pass "What's New lists the $notes notes of the releases newer than $old"

# Return presses the default button "Done", which closes the window.
xdotool windowactivate --sync "$win" >/dev/null 2>&1
press_keys Return
wait_for 5 no_whats_new_window || fail "Return (Done) did not close What's New"
tocka_running || fail "tocka ended when What's New closed"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
last_seen_is "$version" || fail "lastSeenVersion is \"$(last_seen)\" after the shut-down"
pass "Done closed What's New and tocka ran on"

# ---------------------------------------------------------------- the next launch
launch_shows_no_whats_new "$version"
pass "the next launch shows What's New no more"
