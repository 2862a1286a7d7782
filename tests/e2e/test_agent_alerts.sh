#!/usr/bin/env bash
# Agent alerts as the agents and the user meet them:
#   - the pane's "Open tocka Links with tocka" makes tocka the desktop's handler of tocka://
#     links, so `xdg-open 'tocka://agent?agent=claude&event=stop'` (what a Claude Code hook
#     runs) reaches the running tocka over D-Bus: the chime (about 0.82 s, its energy at 784 and
#     1175 Hz) on the null sink, green along all four screen edges with the centre unchanged,
#     gone after about 2 s, and a click at an edge meanwhile reaches the xterm beneath, which
#     stays the active window;
#   - a second claude stop within 2 s is not heard; a needs-input and a stop are both heard;
#     with alerts switched off a link plays nothing, yet the pane's test button plays;
#   - hooks set up and undone by clicking through the pane and its dialogs: a symlinked
#     ~/.claude/settings.json (0600, into a dotfiles folder) gets the hooks with everything
#     else kept and a byte-identical 0600 copy beside it; the written command, run by
#     `sh -c` as Claude Code runs it, plays the tone; undo gives the file back byte for byte,
#     still a symlink, and the copy goes to the Trash. The same for ~/.codex/config.toml with a
#     table (the notify line lands above it; the argument list run as Codex runs it plays the
#     tone); after an edit of the user's, undo removes only tocka's line; a foreign notify line
#     gets the conflict dialog quoting it, the file unchanged;
#   - with no tocka running the link command returns at once and the tocka it starts plays;
#   - Quiet switched on (set_mode over the MCP server) stays quiet after tocka quits and starts
#     again: get_mode says "quiet" and a link glows but plays no tone; with the mode cleared a
#     link is heard again.
# shellcheck source=tests/e2e/lib.sh disable=SC2119,SC2015 # optional arguments; `check && check || fail`
source "$(dirname "$0")/lib.sh"

stop_link='tocka://agent?agent=claude&event=stop'
chime_hz=(--freq 784 --freq 1175)
rec="$E2E_ROOT/alerts.wav"

# ---------------------------------------------------------------- helpers
# Hands LINKS to the running tocka over the session bus, as a later launch does.
send_links() {
  local joined
  joined=$(IFS=,; echo "$*")
  dbus-send --session --print-reply --dest=com.tocka.app /com/tocka/app com.tocka.app.Instance.HandleLinks \
    "array:string:$joined" >/dev/null || fail "HandleLinks over the bus failed"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Sounds are told apart by their energy near their notes' frequencies, which adds up sound by
# sound whenever each played and however the output stalled on a busy machine.
sounds="$XDG_DATA_HOME/Tocka/AgentSounds"
tone_freqs() { case $1 in chime) echo 784 1175 ;; ping) echo 1568 ;; bell) echo 523 ;; esac; }
# The energy of FILE near the frequencies of TONE (from --from-ms/--to-ms on, when given).
band_energy() {
  local file=$1 tone=$2 f args=()
  shift 2
  for f in $(tone_freqs "$tone"); do args+=(--freq "$f"); done
  wav_scan spectrum "$file" "${args[@]}" "$@" | awk '{e += $3} END {printf "%.6g", e}'
}
# The shares of the recording's energy near 784 and 1175 Hz: "784 SHARE ENERGY" lines.
chime_shares() { wav_scan spectrum "$rec" "${chime_hz[@]}"; }
# Whether the recording is the chime alone: most of its energy at 784 and 1175 Hz, some at each.
is_chime_alone() {
  chime_shares | awk '{s[$1] = $2} END { exit !(s[784] > 0.15 && s[1175] > 0.15 && s[784] + s[1175] > 0.6) }'
}
# How many times TONE sounds in the recording: its energy over that of its file played at the
# alerts' volume (0.7, so 0.49 of the file's energy). A machine so busy that the output runs dry
# loses samples, never adds them (with 128-frame periods a stalled player's late samples are
# dropped): the count then comes out low, so "once" means heard (over 0.05) and not twice (under
# 1.35), "never" under 0.1 (a chime's second harmonic alone reads as 0.02 pings), and which
# alerts were taken is read from the pane's recent list.
tone_count() {
  awk -v r="$(band_energy "$rec" "$1")" -v t="$(band_energy "$sounds/$1-v1.wav" "$1")" \
    'BEGIN { printf "%.2f", r / (t * 0.49) }'
}
heard_once() { awk -v c="$(tone_count "$1")" 'BEGIN { exit !(c > 0.05 && c < 1.35) }'; }
heard_never() { awk -v c="$(tone_count "$1")" 'BEGIN { exit !(c < 0.1) }'; }
expect_once() { heard_once "$1" || fail "$2: the $1 sounded $(tone_count "$1") times, not once"; }
expect_never() { heard_never "$1" || fail "$2: the $1 sounded ($(tone_count "$1") times)"; }
# Not twice. Where the list already shows which alerts were taken, a tone the sound output skipped
# because the server took too long to wake (it never plays late) is no fault of the limiter.
expect_not_twice() {
  awk -v c="$(tone_count "$1")" 'BEGIN { exit !(c < 1.35) }' || fail "$2: the $1 sounded $(tone_count "$1") times"
}

# The pane's "Recent alerts" list shows an alert's title as "– TITLE".
listed() { ui_find "– $1" --within "$win" --timeout "${2:-20}" >/dev/null 2>&1; }
expect_listed() { listed "$1" || fail "$2: no recent alert titled \"$1\" in the pane"; }
expect_unlisted() { listed "$1" 1 && fail "$2: the pane lists an alert titled \"$1\""; }

# Records the null sink into $rec from now on.
rec_started_ms=0
last_sent_ms=0
record() { sink_record_start "$rec"; rec_started_ms=$(( $(now_ms) - 100 )); }
# Sound was heard, and the recording has been quiet for 1.2 s after it and after the last link
# or click sent.
settled() {
  local bursts last_ms length_ms
  eval "$(wav_scan summary "$rec" | grep -E '^(bursts|last_ms|length_ms)=')"
  [ "$bursts" -gt 0 ] && [ $((length_ms - last_ms)) -ge 1200 ] &&
    [ "$length_ms" -ge $((last_sent_ms - rec_started_ms + 1200)) ]
}
# Waits for that and ends the recording.
settle() {
  wait_for 30 settled || fail "$1: no sound, or no quiet after it, within 30 s"
  sink_record_stop
}
sent() { last_sent_ms=$(now_ms); }

# The glow's windows mapped now.
glow_windows() {
  local win
  for win in $(xdotool search --name '^tocka agent glow$' 2>/dev/null); do
    xwininfo -id "$win" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$win"
  done
}
glow_shown() { [ -n "$(glow_windows)" ]; }
glow_gone() { [ -z "$(glow_windows)" ]; }

# How many of the middle points of the four edges (a pixel inside) show the glow's green
# (0.2, 0.78, 0.35 over what lies below).
green_edges() {
  convert "$1" -format '%[hex:p{640,1}] %[hex:p{640,798}] %[hex:p{1,400}] %[hex:p{1278,400}]' info: 2>/dev/null |
    tr ' ' '\n' | while read -r hex || [ -n "$hex" ]; do
      r=$((16#${hex:0:2})) g=$((16#${hex:2:2})) b=$((16#${hex:4:2}))
      [ $((g - r)) -gt 50 ] && [ $((g - b)) -gt 50 ] && echo green
    done | wc -l
}
edges_green() { [ "$(green_edges "$1")" = 4 ]; }
no_edge_green() { [ "$(green_edges "$1")" = 0 ]; }
# The screen's middle (400 x 300) pixel for pixel the same in two screenshots.
centre_same() {
  local diff
  convert "$1" -crop 400x300+440+250 +repage "$E2E_ROOT/centre-a.png" &&
    convert "$2" -crop 400x300+440+250 +repage "$E2E_ROOT/centre-b.png" || return 1
  diff=$(compare -metric AE "$E2E_ROOT/centre-a.png" "$E2E_ROOT/centre-b.png" null: 2>&1) || true
  [ "$diff" = 0 ]
}
green_shot_n=0
take_green_shot() {
  green_shot_n=$((green_shot_n + 1))
  screenshot "$E2E_ROOT/glow-$green_shot_n.png" && edges_green "$E2E_ROOT/glow-$green_shot_n.png"
}

agent_settings() { defaults_get tool.agent-alerts; }
alerts_enabled_is() {
  agent_settings 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; sys.exit(json.load(sys.stdin)["enabled"] != (sys.argv[1] == "true"))' "$1"
}

# Waits until at least SECONDS passed since the time in ms (the rate limit allows one alert of
# an agent and event every 2 s; this keeps the checks apart from each other).
wait_since() {
  local left
  left=$(( $1 + $2 - $(now_ms) ))
  [ "$left" -le 0 ] || sleep "$(awk -v ms="$left" 'BEGIN { printf "%.3f", ms / 1000 }')"
}

sha() { sha256sum "$1" | awk '{print $1}'; }
mode_of() { stat -c %a "$1"; }

# ---------------------------------------------------------------- fixtures
dotfiles="$HOME/dotfiles"
claude_file="$HOME/.claude/settings.json"
claude_target="$dotfiles/claude-settings.json"
codex_file="$HOME/.codex/config.toml"
mkdir -p "$dotfiles" "$HOME/.claude" "$HOME/.codex"
# Written with four-space indents and a key order tocka's writer would not choose: a restore
# that rewrote the file instead of copying it back would show.
cat >"$claude_target" <<'JSON'
{
    "model": "opus",
    "permissions": { "allow": ["Bash(ls:*)"], "deny": [] },
    "hooks": {
        "Stop": [
            { "matcher": "", "hooks": [ { "type": "command", "command": "printf done >/dev/null" } ] }
        ]
    },
    "cleanupPeriodDays": 30,
    "env": { "A_TOKEN_LIKE_VALUE": "s3cr\u00e9t" }
}
JSON
chmod 600 "$claude_target"
ln -s "$claude_target" "$claude_file"
claude_before=$(sha "$claude_target")
cat >"$codex_file" <<'TOML'
# my codex settings
model = "o3"  # the big one
approval_policy = "on-request"

[mcp_servers.docs]
command = "docs-server"
args = ["--port", "9000"]
TOML
chmod 640 "$codex_file"
codex_before=$(sha "$codex_file")
cp "$codex_file" "$E2E_ROOT/codex-original.toml"

# Clicks stay silent and draw no ripple: the null sink carries only the alerts.
prefs_set '{"pressVolume": 0, "releaseVolume": 0, "scrollVolume": 0, "doubleClickFlourish": false, "longPressFlourish": false, "rippleEnabled": false}'
a11y_enable
start_tocka
start_xterm 60x20+0+200 sh -c "cat >\"$E2E_ROOT/xterm-got.txt\""

# ---------------------------------------------------------------- the link scheme
[ "$(xdg-mime query default x-scheme-handler/tocka)" = "" ] || fail "the test home already has a tocka:// handler"
# The settings window on the Agent Alerts page: "More Tools" in the sidebar opened (with "*",
# every group under it), then the tool's row.
win="tocka Settings"
open_agent_pane() {
  open_settings
  ui_click "More Tools" --within Sidebar || fail "no \"More Tools\" row in the settings sidebar"
  press_keys asterisk
  ui_click "Agent Alerts" --within Sidebar --timeout 5 2>/dev/null || type_keys "Agent Alerts"
  ui_wait "Test Finished" --within "$win" >/dev/null || fail "the Agent Alerts page did not open"
}
open_agent_pane
screenshot "$E2E_ROOT/agent-pane.png"
ui_click "Open tocka Links with tocka" --within "$win" || fail "the pane offers no \"Open tocka Links with tocka\""
handler_is_tocka() { [ "$(xdg-mime query default x-scheme-handler/tocka)" = com.tocka.app.desktop ]; }
wait_for 15 handler_is_tocka || fail "xdg-mime names $(xdg-mime query default x-scheme-handler/tocka) for tocka:// links"
ui_gone "Open tocka Links with tocka" --within "$win" --timeout 10 || fail "the pane still offers to register the scheme"
pass "the pane registers tocka for tocka:// links in the test home"
# The pane stays open (its recent list is read below), the xterm above it at the left edge.
xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
wait_for 5 _e2e_xterm_active || fail "the xterm did not become the active window again"

# ---------------------------------------------------------------- one link: tone, glow, click-through
printf 'through the glow\n' | xclip -quiet -selection primary -loops 1 -i >>"$E2E_LOG_DIR/xclip.log" 2>&1 &
_e2e_started_pids+=($!)
screenshot "$E2E_ROOT/before.png"
no_edge_green "$E2E_ROOT/before.png" || fail "the screen's edges are green before any alert"
read -r xterm_left < <(xwininfo -id "$XTERM_WIN" | awk '/Absolute upper-left X:/ {print $4}')
[ "$xterm_left" -lt 20 ] || fail "the xterm does not reach the screen's left edge (x $xterm_left)"
record
xdg-open "$stop_link" >>"$E2E_LOG_DIR/xdg-open.log" 2>&1 || fail "xdg-open of the link failed"
sent
wait_for 15 glow_shown || fail "no glow window showed after xdg-open"
shown_ms=$(now_ms)
first_alert_ms=$shown_ms

# A middle click at the left edge, inside the glow's bands, pastes into the xterm beneath. It is
# made while the screenshots below are taken: both fit into the glow's two seconds on a busy
# machine too.
(
  click_at $((xterm_left + 4)) "$XTERM_Y" 2
  glow_shown && echo shown >"$E2E_ROOT/glow-at-click" || echo gone >"$E2E_ROOT/glow-at-click"
) &
click_pid=$!
got_paste() { grep -qx 'through the glow' "$E2E_ROOT/xterm-got.txt"; }

# The glow rises to full strength over 0.24 s.
wait_since "$shown_ms" 250
wait_for 2 take_green_shot || fail "no screenshot within 2 s of the glow showed green at all four edges"
shot="$E2E_ROOT/glow-$green_shot_n.png"
wait "$click_pid"
sent
[ "$(cat "$E2E_ROOT/glow-at-click")" = shown ] || fail "the glow went before the click was made"
_e2e_xterm_active || fail "the glow took the focus from the xterm"
centre_same "$E2E_ROOT/before.png" "$shot" || fail "the glow changed the screen's middle ($shot)"
pass "green along all four edges, the middle unchanged ($(( $(now_ms) - shown_ms )) ms after the glow showed)"
wait_for 10 got_paste || fail "the middle click at the edge did not reach the xterm beneath the glow"
pass "a click at the edge reaches the xterm beneath the glow"

wait_for 6 glow_gone || fail "the glow still shows 6 s after it appeared"
lasted=$(( $(now_ms) - shown_ms ))
# Its two seconds run from when tocka shows it; a busy X server maps it, and this test sees it,
# a little later.
[ "$lasted" -ge 1400 ] || fail "the glow went after $lasted ms, not about 2 s"
wait_since "$shown_ms" 2500
screenshot "$E2E_ROOT/after.png"
no_edge_green "$E2E_ROOT/after.png" || fail "the edges are still green 2.5 s after the glow showed"
pass "the glow went by itself ($lasted ms) and left no green"

settle "the link's tone"
# From its first sample to its last (stalls of a busy machine's output may stretch that a little
# or drop its quietest end).
first_ms=0 last_ms=0 sounding_ms=0
eval "$(wav_scan summary "$rec" | grep -E '^(first_ms|last_ms|sounding_ms)=')"
span=$(awk -v a="$first_ms" -v b="$last_ms" 'BEGIN { printf "%d", b - a }')
[ "$span" -ge 600 ] && [ "$span" -le 1400 ] || fail "the tone lasted $span ms, not about 820"
is_chime_alone || fail "the tone is not the chime: $(chime_shares | tr '\n' ' ')"
expect_once chime "xdg-open of the link"
pass "xdg-open of the link played the chime ($span ms, $sounding_ms ms of it sounding, $(tone_count chime) times its energy; shares $(chime_shares | awk '{printf "%s Hz %s ", $1, $2}'))"

# ---------------------------------------------------------------- the rate limit and the events
# A second claude stop right after an allowed one is dropped: not listed, not heard. A codex
# notification sent after it shows that it was handled. The three go in one call, so tocka handles
# them one after the other however busy the machine is.
link() { echo "tocka://agent?agent=$1&event=$2&title=$3"; }
wait_since "$first_alert_ms" 2200
record
again_ms=$(now_ms)
send_links "$(link claude stop first)" "$(link claude stop second)" "$(link codex notification marker)"
sent
expect_listed marker "a codex notification"
expect_listed first "the first claude stop"
expect_unlisted second "a claude stop right after another"
settle "two claude stops and a codex notification"
expect_not_twice chime "two claude stops one after the other"
expect_once bell "a codex notification"
pass "a second claude stop within 2 s is neither listed nor heard ($(tone_count chime) chimes)"

# A needs-input and a stop (more than 2 s after the last allowed one) are both heard.
wait_since "$again_ms" 2200
record
send_links "$(link claude needs-input asking)" "$(link claude stop finished)"
sent
last_stop_ms=$last_sent_ms
expect_listed asking "claude needs-input"
expect_listed finished "claude stop after needs-input"
settle "claude needs-input and stop"
expect_once ping "claude needs-input and stop"
expect_once chime "claude needs-input and stop"
pass "claude needs-input and stop are both listed and heard"

# ---------------------------------------------------------------- switched off: only the test button
switch="Play a sound when an agent finishes or needs input"
ui_click "$switch" --within "$win" || fail "no switch \"$switch\""
wait_for 10 alerts_enabled_is false || fail "switching alerts off was not stored"
record
send_links "$(link codex needs-input switched-off)"
ui_click "Test Finished" --within "$win" || fail "no test button \"Finished\""
sent
expect_listed Test "the test button"
expect_unlisted switched-off "a link while alerts are off"
settle "the test button"
expect_once chime "the test button with alerts off"
expect_never ping "a codex needs-input link with alerts off"
ui_click "$switch" --within "$win" || fail "no switch \"$switch\""
wait_for 10 alerts_enabled_is true || fail "switching alerts on again was not stored"
pass "switched off, a link plays nothing and the test button plays"

# ---------------------------------------------------------------- Claude Code hooks
claude_hook_command() {
  "$E2E_PYTHON" - "$claude_file" <<'PY'
import json, sys
hooks = json.load(open(sys.argv[1]))["hooks"]["Stop"]
print(next(h["command"] for entry in hooks for h in entry["hooks"] if "tocka://agent" in h["command"]))
PY
}
scroll_into_view "Set up Claude Code automatically" --within "$win"
ui_click "Set up Claude Code automatically" --within "$win" || fail "no \"Set up automatically…\" for Claude Code"
ui_click "Edit ~/.claude/settings.json" --role "push button" || fail "no confirmation with \"Edit ~/.claude/settings.json\""
claude_changed() { [ "$(sha "$claude_target")" != "$claude_before" ]; }
wait_for 15 claude_changed || fail "the Claude Code settings did not change"
[ -L "$claude_file" ] && [ "$(readlink "$claude_file")" = "$claude_target" ] || fail "settings.json is no longer the symlink"
[ "$(mode_of "$claude_target")" = 600 ] || fail "the settings' mode is $(mode_of "$claude_target")"
"$E2E_PYTHON" - "$claude_target" <<'PY' || fail "the Claude Code edit is not hooks added, the rest kept"
import json, sys
after = json.load(open(sys.argv[1]))
stop = [h["command"] for e in after["hooks"]["Stop"] for h in e["hooks"]]
note = [h["command"] for e in after["hooks"]["Notification"] for h in e["hooks"]]
assert stop == ["printf done >/dev/null", "xdg-open 'tocka://agent?agent=claude&event=stop'"], stop
assert note == ["xdg-open 'tocka://agent?agent=claude&event=needs-input'"], note
assert after["model"] == "opus" and after["cleanupPeriodDays"] == 30, after
assert after["permissions"] == {"allow": ["Bash(ls:*)"], "deny": []} and after["env"] == {"A_TOKEN_LIKE_VALUE": "s3cr\u00e9t"}
assert sorted(after) == ["cleanupPeriodDays", "env", "hooks", "model", "permissions"], sorted(after)
PY
backups=("$claude_file".tocka-backup-*)
[ "${#backups[@]}" = 1 ] && [ -f "${backups[0]}" ] && [ ! -L "${backups[0]}" ] ||
  fail "no single copy (a file of its own) beside ~/.claude/settings.json: ${backups[*]}"
claude_backup=${backups[0]}
[[ "$claude_backup" =~ \.tocka-backup-[0-9]{8}-[0-9]{6}$ ]] || fail "the copy's name is $claude_backup"
[ "$(sha "$claude_backup")" = "$claude_before" ] || fail "the copy differs from the original"
[ "$(mode_of "$claude_backup")" = 600 ] || fail "the copy's mode is $(mode_of "$claude_backup")"
[ -z "$(find "$dotfiles" -name '*.tocka-backup-*')" ] || fail "a copy landed in the dotfiles folder"
ui_wait "Set up in ~/.claude/settings.json" --within "$win" >/dev/null || fail "the pane does not say Claude Code is set up"
pass "Claude Code: hooks added through the symlink, the rest kept, a byte-identical 0600 copy"

hook=$(claude_hook_command) || fail "no tocka hook command in the settings"
wait_since "$last_stop_ms" 2200
record
hook_start=$(now_ms)
sh -c "$hook" >>"$E2E_LOG_DIR/hook.log" 2>&1 || fail "the hook command failed"
sent
hook_ms=$((last_sent_ms - hook_start))
last_stop_ms=$last_sent_ms
settle "the Claude Code hook command"
expect_once chime "the Claude Code hook command"
pass "the written Stop hook, run by sh -c, plays the chime (returned in $hook_ms ms)"

ui_click "Undo Claude Code setup" --within "$win" || fail "no \"Undo…\" for Claude Code"
ui_click "Undo" --role "push button" --within "Undo the Claude Code setup?" || fail "no undo confirmation"
claude_restored() { [ "$(sha "$claude_target")" = "$claude_before" ]; }
wait_for 15 claude_restored || fail "undo did not give the settings back byte for byte"
[ -L "$claude_file" ] && [ "$(readlink "$claude_file")" = "$claude_target" ] || fail "undo replaced the symlink"
[ "$(mode_of "$claude_target")" = 600 ] || fail "undo left mode $(mode_of "$claude_target")"
[ ! -e "$claude_backup" ] || fail "the copy is still beside the file"
trashed="$XDG_DATA_HOME/Trash/files/$(basename "$claude_backup")"
[ -f "$trashed" ] && [ "$(sha "$trashed")" = "$claude_before" ] || fail "the copy is not in the Trash"
ui_wait "Set up Claude Code automatically" --within "$win" >/dev/null || fail "the pane does not offer set-up again"
pass "Claude Code undo: the file byte for byte, still a symlink, mode kept, the copy in the Trash"

# ---------------------------------------------------------------- Codex
scroll_into_view "Set up Codex automatically" --within "$win"
ui_click "Set up Codex automatically" --within "$win" || fail "no \"Set up automatically…\" for Codex"
ui_click "Edit ~/.codex/config.toml" --role "push button" || fail "no confirmation with \"Edit ~/.codex/config.toml\""
codex_changed() { [ "$(sha "$codex_file")" != "$codex_before" ]; }
wait_for 15 codex_changed || fail "the Codex config did not change"
[ "$(mode_of "$codex_file")" = 640 ] || fail "the Codex config's mode is $(mode_of "$codex_file")"
notify_args=$("$E2E_PYTHON" - "$codex_file" <<'PY'
import json, sys, tomllib
text = open(sys.argv[1], encoding="utf-8").read()
lines = text.splitlines()
notify = [i for i, l in enumerate(lines) if l.startswith("notify")]
table = lines.index("[mcp_servers.docs]")
assert len(notify) == 1 and notify[0] < table, lines
doc = tomllib.loads(text)
args = doc.pop("notify")
assert args == ["/bin/sh", "-c", "xdg-open 'tocka://agent?agent=codex&event=stop'", "tocka"], args
assert doc == {"model": "o3", "approval_policy": "on-request",
               "mcp_servers": {"docs": {"command": "docs-server", "args": ["--port", "9000"]}}}, doc
print(json.dumps(args))
PY
) || fail "the Codex edit is not one line above the table, the rest kept"
codex_backups=("$codex_file".tocka-backup-*)
[ "${#codex_backups[@]}" = 1 ] && [ "$(sha "${codex_backups[0]}")" = "$codex_before" ] || fail "no byte-identical copy of config.toml"
[ "$(mode_of "${codex_backups[0]}")" = 640 ] || fail "the copy's mode is $(mode_of "${codex_backups[0]}")"
pass "Codex: the notify line above the table, the rest kept, a byte-identical copy"

# Codex runs the list as the program and its arguments, with the turn's JSON appended.
record
"$E2E_PYTHON" - "$notify_args" <<'PY' || fail "the notify command failed"
import json, subprocess, sys
args = json.loads(sys.argv[1]) + ['{"type":"agent-turn-complete","turn-id":"1"}']
sys.exit(subprocess.run(args, timeout=30).returncode)
PY
sent
settle "the Codex notify command"
expect_once chime "the Codex notify command"
pass "the notify list, run as Codex runs it, plays the chime"

ui_click "Undo Codex setup" --within "$win" || fail "no \"Undo…\" for Codex"
ui_click "Undo" --role "push button" --within "Undo the Codex setup?" || fail "no undo confirmation for Codex"
codex_restored() { [ "$(sha "$codex_file")" = "$codex_before" ]; }
wait_for 15 codex_restored || fail "undo did not give config.toml back byte for byte"
[ "$(mode_of "$codex_file")" = 640 ] || fail "undo left mode $(mode_of "$codex_file")"
[ -f "$XDG_DATA_HOME/Trash/files/$(basename "${codex_backups[0]}")" ] || fail "the Codex copy is not in the Trash"
pass "Codex undo: the file byte for byte, the copy in the Trash"

# Set up again, then the user edits the file: undo takes out only tocka's line.
ui_click "Set up Codex automatically" --within "$win" || fail "no \"Set up automatically…\" for Codex after undo"
ui_click "Edit ~/.codex/config.toml" --role "push button" || fail "no confirmation the second time"
wait_for 15 codex_changed || fail "the second Codex set-up did not change the file"
mine='\n[profiles.mine]\nmodel = "o4-mini"\n'
printf '%b' "$mine" >>"$codex_file"
{ cat "$E2E_ROOT/codex-original.toml"; printf '%b' "$mine"; } >"$E2E_ROOT/codex-expected.toml"
# Undo first saves a copy of the edited file, named by the second: not the set-up's second.
newest_copy=$(find "$HOME/.codex" -name 'config.toml.tocka-backup-*' | sort | tail -n 1)
later_second() { [[ "$(date -u +%Y%m%d-%H%M%S)" > "${newest_copy##*-backup-}" ]]; }
wait_for 5 later_second || fail "the clock did not pass ${newest_copy##*-backup-}"
ui_click "Undo Codex setup" --within "$win" || fail "no \"Undo…\" for the edited Codex config"
ui_click "Undo" --role "push button" --within "Undo the Codex setup?" || fail "no undo confirmation for the edited config"
notify_gone() { ! grep -q '^notify' "$codex_file"; }
wait_for 15 notify_gone || fail "undo of an edited config left tocka's line"
cmp -s "$codex_file" "$E2E_ROOT/codex-expected.toml" ||
  fail "undo of an edited config left more or less than the user's text: $(cat "$codex_file")"
pass "Codex undo after the user's edit removes only tocka's line"

# A notify line of the user's own: the conflict dialog quotes it and nothing is written.
foreign='notify = ["notify-send", "Codex", "done"]'
printf 'model = "o3"\n%s\n\n[tui]\nnotifications = true\n' "$foreign" >"$codex_file"
foreign_sha=$(sha "$codex_file")
ui_click "Set up Codex automatically" --within "$win" || fail "no \"Set up automatically…\" for Codex"
ui_wait "Codex already has a notify command" >/dev/null || fail "no conflict dialog"
ui_tree --app tocka | grep -qF "$foreign" || fail "the conflict dialog does not quote the line"
ui_click "OK" --role "push button" --within "Codex already has a notify command" || fail "no OK in the conflict dialog"
ui_gone "Codex already has a notify command" || fail "the conflict dialog stayed"
[ "$(sha "$codex_file")" = "$foreign_sha" ] || fail "the conflict changed config.toml"
pass "a foreign notify line: the conflict dialog quotes it, the file unchanged"
close_settings

# ---------------------------------------------------------------- no tocka running
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
bus_owner_pid() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:com.tocka.app 2>/dev/null | awk '{print $2}'
}
wait_since "$last_stop_ms" 2200
record
cold_start=$(now_ms)
timeout 20 xdg-open "$stop_link" >>"$E2E_LOG_DIR/xdg-open.log" 2>&1 || fail "xdg-open with no tocka running failed"
cold_ms=$(( $(now_ms) - cold_start ))
[ "$cold_ms" -lt 2000 ] || fail "xdg-open took $cold_ms ms to return with no tocka running"
wait_for 20 bus_owner_pid || fail "the link started no tocka on the session bus"
started_pid=$(bus_owner_pid)
_e2e_started_pids+=("$started_pid")
sent
settle "the tocka the link started"
expect_once chime "the tocka the link started"
kill -TERM "$started_pid"
started_gone() { ! _e2e_alive "$started_pid"; }
wait_for 15 started_gone || fail "the tocka the link started did not end on SIGTERM"
pass "with no tocka running xdg-open returned in $cold_ms ms and the tocka it started played the chime"

# ---------------------------------------------------------------- Quiet after a restart
mcp_port=$(free_port)
mcp_token=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
defaults_set tool.mcp-server "{\"data\":\"$(printf '{"enabled":true,"port":%s,"token":"%s"}' "$mcp_port" "$mcp_token" | base64 -w0)\"}"
mcp_listening() { "$E2E_PYTHON" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2).close()' "$mcp_port" 2>/dev/null; }
mode_is() { [ "$(mcp_mode "$mcp_port" "$mcp_token" get_mode)" = "$1" ]; }
start_tocka
wait_for 30 mcp_listening || fail "the MCP server does not listen on $mcp_port"
[ "$(mcp_mode "$mcp_port" "$mcp_token" set_mode '{"mode":"quiet"}')" = '"quiet"' ] || fail "set_mode quiet was refused"
wait_for 10 mode_is '"quiet"' || fail "get_mode says $(mcp_mode "$mcp_port" "$mcp_token" get_mode) after set_mode quiet"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"

start_tocka
wait_for 30 mcp_listening || fail "the MCP server does not listen on $mcp_port after the restart"
mode_is '"quiet"' || fail "after the restart get_mode says $(mcp_mode "$mcp_port" "$mcp_token" get_mode), not \"quiet\""
record
send_links "$(link claude stop quiet-restart)"
sent
wait_for 15 glow_shown || fail "the link after the restart was not taken (no glow)"
# The control: Quiet cleared, a codex notification is heard; the recording then covers the
# first link's tone, had it played, and the bell's.
[ "$(mcp_mode "$mcp_port" "$mcp_token" set_mode '{"mode":""}')" = null ] || fail "set_mode \"\" was refused"
wait_for 10 mode_is null || fail "get_mode says $(mcp_mode "$mcp_port" "$mcp_token" get_mode) after the mode was cleared"
send_links "$(link codex notification after-quiet)"
sent
settle "the links after the restart"
expect_never chime "a claude stop in Quiet mode after a restart"
expect_once bell "a codex notification with the mode cleared"
pass "Quiet stays on after a restart: get_mode says \"quiet\" and a link glows without a tone; cleared, a link is heard"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
