#!/usr/bin/env bash
# The local MCP server as client programs meet it, in one session:
#   - stored settings that are off: a port of 80 becomes 47821 and a token file that holds no
#     token is set aside (one log line) for a new one; a record with a string port is kept aside
#     as unreadable and the server stays off;
#   - switched on in the stored settings with a token still in the defaults file, it listens on
#     the stored port at launch; the token moves into a private 0600 file (no Secret Service
#     runs in the session) and the defaults file keeps "token": "";
#   - the official MCP TypeScript SDK connects as a user sets it up: "Copy" on "Other clients
#     (JSON)" in the MCP Server page, the clipboard's url and header. initialize, tools/list,
#     get_stats after xdotool clicks, set_mode and get_mode, take_screenshot declined with Return
#     and allowed with a click (a PNG of the screen showing a window of a known colour); its GET
#     stream attempt gets 405 and it goes on;
#   - start_recording and stop_recording drive the screen recorder, and get_mode reports it;
#   - hostile clients (tools/mcp_hostile.py): every malformed or refused request gets exactly its
#     answer, 16 idle connections hold every place until 15 s, 50 screenshot calls at once open
#     one prompt; the SDK client is served afterwards;
#   - a port held by another process shows the port-in-use message in the page, another port
#     listens; the tray item switches the server off (a request already connected gets 503) and
#     on; "New Token" refuses the old token at once.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

store_record() { defaults_set tool.mcp-server "{\"data\":\"$(printf '%s' "$1" | base64 -w0)\"}"; }
# A stored record as JSON: tocka keeps it as JSON, a test stores it as data (base64).
stored_json() {
  local value
  value=$(defaults_get "$1") || return 1
  if [[ "$value" == \{* ]]; then echo "$value"; else base64 -d <<<"$value"; fi
}
stored_record() { stored_json tool.mcp-server; }
record_field() { stored_record | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin)[sys.argv[1]]))' "$1"; }
listening() { "$E2E_PYTHON" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2).close()' "$1" 2>/dev/null; }
not_listening() { ! listening "$1"; }
token_file="$XDG_DATA_HOME/Tocka/mcp-token"
defaults_file="$XDG_CONFIG_HOME/tocka/defaults.json"
hostile() { "$E2E_PYTHON" "$E2E_TOOLS/mcp_hostile.py" "$@"; }
client_dir="$(dirname "$0")/mcp-client"
command -v node >/dev/null || fail "node is not installed (scripts/setup-deps installs it)"
[ -d "$client_dir/node_modules/@modelcontextprotocol/sdk" ] ||
  fail "the MCP TypeScript SDK is not installed in $client_dir (scripts/setup-deps runs npm ci there)"

ping='{"jsonrpc":"2.0","id":1,"method":"ping"}'

# Opens the settings at the MCP Server page ("More Tools" opened with "*" the first time; the
# window comes back where it was left).
win="tocka Settings"
open_mcp_page() {
  open_settings
  if ! ui_click "MCP Server" --within Sidebar --timeout 3 2>/dev/null; then
    ui_click "More Tools" --within Sidebar || fail "no \"More Tools\" row in the settings sidebar"
    press_keys asterisk
    ui_click "MCP Server" --within Sidebar --timeout 5 2>/dev/null || type_keys "MCP Server"
  fi
  ui_wait "Run the MCP server" --within "$win" >/dev/null || fail "the settings show no MCP Server page"
}

# Recordings start at once (no countdown) into a folder of the test's own.
movies="$HOME/recordings"
prefs_set "{\"countdown\": false, \"recordMicrophone\": false, \"recordingFolder\": \"$movies\"}"

# ---------------------------------------------------------------- stored settings at launch
mkdir -p "$XDG_DATA_HOME/Tocka" && chmod 700 "$XDG_DATA_HOME/Tocka"
printf 'not a token\n' >"$token_file"
store_record '{"enabled":true,"port":80,"token":""}'
start_tocka
set_aside() { [ -n "$(find "$XDG_DATA_HOME/Tocka" -name 'mcp-token.unreadable*' -print -quit)" ]; }
wait_for 20 set_aside ||
  fail "the token file that holds no token was not set aside"
wait_for 20 grep -qE '^[0-9a-f]{64}$' "$token_file" || fail "no new token after the bad token file"
[ "$(grep -c 'MCP token file holds no token' "$TOCKA_LOG")" = 1 ] || fail "setting the token file aside was not logged once"
stop_tocka
[ "$(record_field port)" = 47821 ] || fail "a stored port of 80 was not replaced by 47821: $(stored_record)"
pass "port 80 becomes 47821; a token file without a token is set aside for a new one"

store_record '{"enabled":true,"port":"47900","token":""}'
start_tocka
wait_for 10 tocka_log_has 'tool settings in "tool.mcp-server" did not load' || fail "the unreadable record was not logged"
not_listening 47900 || fail "something listens on the string port"
stop_tocka
[ "$(stored_json tool.mcp-server.unreadable)" = '{"enabled":true,"port":"47900","token":""}' ] ||
  fail "a record with a string port was not kept aside as unreadable"
pass "a record with a string port is kept aside and the server stays off"

# ---------------------------------------------------------------- the main launch
port=$(free_port)
old_token=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
store_record "{\"enabled\":true,\"port\":$port,\"token\":\"$old_token\"}"
a11y_enable
start_tocka
wait_for 30 listening "$port" || fail "nothing listens on 127.0.0.1:$port"
wait_for 10 grep -qx "$old_token" "$token_file" || fail "the token in the defaults file did not move to $token_file"
[ "$(stat -c %a "$token_file")" = 600 ] || fail "the token file has mode $(stat -c %a "$token_file")"
[ "$(stat -c %a "$(dirname "$token_file")")" = 700 ] || fail "the data folder is not private"
token_gone_from_defaults() { ! grep -q "$old_token" "$defaults_file" && [ "$(record_field token)" = '""' ]; }
wait_for 20 token_gone_from_defaults || fail "the defaults file still holds the token: $(stored_record)"
pass "listening on $port; the token moved from the defaults file to a private file"

# A window of a known colour for the screenshot, clicked N times for get_stats.
start_xterm 40x12+30+30 sh -c "printf '\\033]11;#00c8c8\\007'; exec sleep 600"
xterm_x=$XTERM_X xterm_y=$XTERM_Y

open_mcp_page
ui_wait "Listening on 127.0.0.1:$port" --within "$win" >/dev/null || fail "the MCP Server page does not say it listens on $port"
scroll_into_view "Copy Other clients (JSON)" --role "push button"
screenshot "$E2E_ROOT/mcp-pane.png"
ui_click "Copy Other clients (JSON)" --role "push button" || fail "no Copy button for \"Other clients (JSON)\""
config="$E2E_ROOT/mcp-client.json"
copied_config() { xclip -selection clipboard -o >"$config" 2>/dev/null && grep -q mcpServers "$config"; }
wait_for 10 copied_config || fail "the clipboard holds no client set-up"
{ grep -q "\"url\": \"http://127.0.0.1:$port/mcp\"" "$config" && grep -q "Bearer $old_token" "$config"; } ||
  fail "the copied set-up has not the url and the full token: $(cat "$config")"
close_settings
pass "Copy on \"Other clients (JSON)\" puts the url and the full token on the clipboard"

# ---------------------------------------------------------------- the SDK client
mkfifo "$E2E_ROOT/sdk.in" "$E2E_ROOT/sdk.out"
node "$client_dir/client.mjs" "$config" <"$E2E_ROOT/sdk.in" >"$E2E_ROOT/sdk.out" 2>>"$E2E_LOG_DIR/mcp-sdk.log" &
_e2e_started_pids+=($!)
exec {sdk_w}>"$E2E_ROOT/sdk.in" {sdk_r}<"$E2E_ROOT/sdk.out"
sdk_read() { read -r -t 90 sdk_line <&"$sdk_r" || fail "the SDK client did not answer (log: mcp-sdk.log)"; }
sdk() { echo "$1" >&"$sdk_w"; sdk_read; }
# Prints what the Python expression EXPR makes of the last answer (bound to `a`).
sdk_q() { "$E2E_PYTHON" -c 'import json, sys; a = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$sdk_line" "$1"; }
sdk_call() { sdk "{\"op\":\"call\",\"name\":\"$1\",\"arguments\":${2:-{\}}}"; }

sdk_read
[ "$(sdk_q 'a["protocolVersion"], a["serverInfo"]["name"]')" = "('2025-06-18', 'tocka')" ] ||
  fail "initialize through the SDK: $sdk_line"
sdk '{"op":"list"}'
[ "$(sdk_q '" ".join(a["tools"])')" = "get_stats get_mode set_mode start_recording stop_recording take_screenshot" ] ||
  fail "tools/list through the SDK: $sdk_line"
get_405() { sdk '{"op":"http"}'; [[ "$sdk_line" == *'"GET 405"'* ]]; }
wait_for 30 get_405 || fail "the SDK's GET stream attempt did not get 405: $sdk_line"
[ "$(sdk_q 'a["transportErrors"]')" = "[]" ] || fail "the SDK's transport reported errors: $sdk_line"
pass "the SDK client initializes (2025-06-18, tocka), lists the six tools and its GET gets 405"

clicks_today() { sdk_call get_stats; sdk_q 'a["result"]["structuredContent"]["clicksToday"]'; }
before=$(clicks_today)
clicks=5
for _ in $(seq $clicks); do click_at "$xterm_x" "$xterm_y"; done
counted() { [ "$(clicks_today)" -ge $((before + clicks)) ]; }
wait_for 30 counted || fail "get_stats counted $(clicks_today) clicks today, expected $((before + clicks))"
[ "$(clicks_today)" = $((before + clicks)) ] || fail "get_stats counts $(clicks_today) clicks today, not $((before + clicks))"
pass "get_stats counts the $clicks xdotool clicks ($((before + clicks)) today)"

sdk_call set_mode '{"mode":"focus"}'
[ "$(sdk_q 'a["result"]["structuredContent"]')" = "{'mode': 'focus'}" ] || fail "set_mode focus: $sdk_line"
sdk_call get_mode
[ "$(sdk_q 'a["result"]["structuredContent"]["mode"]')" = focus ] || fail "get_mode after set_mode focus: $sdk_line"
pass "set_mode \"focus\", then get_mode reads focus"

# take_screenshot: Return declines, a click on "Take Screenshot" sends the screen.
prompt_window() { xdotool search --onlyvisible --name '^tocka$' 2>/dev/null | tail -1; }
echo '{"op":"call","name":"take_screenshot","arguments":{}}' >&"$sdk_w"
ui_wait "Take Screenshot" >/dev/null || fail "no consent prompt appeared"
screenshot "$E2E_ROOT/mcp-consent.png"
xdotool windowactivate --sync "$(prompt_window)" 2>/dev/null || true
press_keys Return
sdk_read
[ "$(sdk_q 'a["result"]["isError"], a["result"]["content"][0]["text"]')" = "(True, 'The user declined the screenshot.')" ] ||
  fail "Return did not decline: $sdk_line"
ui_gone "Take Screenshot" || fail "the prompt stayed open after Return"
pass "Return on the prompt declines the screenshot"

echo '{"op":"call","name":"take_screenshot","arguments":{}}' >&"$sdk_w"
ui_wait "Take Screenshot" >/dev/null || fail "no consent prompt appeared the second time"
ui_click "Take Screenshot" || fail "could not click \"Take Screenshot\""
sdk_read
shot="$E2E_ROOT/mcp-screenshot.png"
sdk_q 'a["result"]["content"][0]["data"] if a["result"]["content"][0]["type"] == "image" else ""' | base64 -d >"$shot" 2>/dev/null
[ -s "$shot" ] || fail "no image came back: ${sdk_line:0:300}"
[ "$(sdk_q 'a["result"]["content"][1]["text"]')" = "Main display, 1280×800 px." ] || fail "the caption: ${sdk_line: -200}"
[ "$(png_size "$shot")" = 1280x800 ] || fail "the screenshot is $(png_size "$shot"), not 1280x800"
# Two points of the xterm's background, clear of its text cursor and of the clicks' ripples.
for dx in -80 80; do
  shown=$(pixel_hex "$shot" $((xterm_x + dx)) $((xterm_y + 50)))
  [ "${shown,,}" = 00c8c8 ] || fail "the screenshot does not show the xterm's colour at +$dx,+50 from its centre: $shown"
done
pass "\"Take Screenshot\" sends a 1280x800 PNG showing the window"

# start_recording and stop_recording drive the screen recorder.
tool_text() { sdk_q 'a["result"]["isError"], a["result"]["content"][0]["text"]'; }
recording_is() { sdk_call get_mode; [ "$(sdk_q 'a["result"]["structuredContent"]["recording"]')" = "$1" ]; }
sdk_call start_recording
[ "$(tool_text)" = "(False, \"Recording starts after tocka's countdown (if it is on).\")" ] || fail "start_recording: $sdk_line"
wait_for 30 recording_is True || fail "get_mode does not report the recording: $sdk_line"
sdk_call start_recording
[ "$(tool_text)" = "(True, 'Already recording.')" ] || fail "start_recording while recording: $sdk_line"
sdk_call stop_recording
[ "$(tool_text)" = "(False, 'Recording stopped; tocka opens the preview.')" ] || fail "stop_recording: $sdk_line"
wait_for 60 recording_is False || fail "the recording did not end: $sdk_line"
movie_saved() { [ -n "$(find "$movies" -maxdepth 1 -name 'tocka *.mov' -size +0 2>/dev/null)" ]; }
wait_for 30 movie_saved || fail "no movie in $movies after stop_recording"
sdk_call stop_recording
[ "$(tool_text)" = "(True, 'No tocka recording is running.')" ] || fail "stop_recording with none running: $sdk_line"
pass "start_recording records, get_mode reports it, stop_recording saves the movie"

# ---------------------------------------------------------------- hostile clients
hostile requests "$port" "$old_token" || fail "a malformed or refused request got another answer"
pass "every malformed and refused request gets exactly its answer"
hostile places "$port" "$old_token" || fail "the 16 places were not kept as they should"
pass "16 idle connections hold the places until 15 s, the 17th is closed at once, then a client is served"

ready="$E2E_ROOT/screenshots-ready"
hostile screenshots "$port" "$old_token" 50 "$ready" >"$E2E_ROOT/screenshots.out" 2>>"$E2E_LOG_DIR/mcp-hostile.log" &
asker=$!
_e2e_started_pids+=("$asker")
wait_for 120 test -e "$ready" || fail "49 of 50 screenshot calls were not answered while the prompt is open"
[ "$(xdotool search --onlyvisible --name '^tocka$' | wc -l)" = 1 ] || fail "50 calls opened more than one prompt"
xdotool windowactivate --sync "$(prompt_window)" 2>/dev/null || true
press_keys Escape
wait "$asker"
[ "$(cat "$E2E_ROOT/screenshots.out")" = "1 49 0" ] ||
  fail "50 screenshot calls: declined, waiting, other = $(cat "$E2E_ROOT/screenshots.out")"
pass "50 take_screenshot calls at once: one prompt, 49 told another request is waiting"

sdk_call get_mode
[ "$(sdk_q 'a["result"]["structuredContent"]["mode"]')" = focus ] || fail "the SDK client after the hostile ones: $sdk_line"
sdk '{"op":"close"}'
pass "the SDK client is served after the hostile clients"

# ---------------------------------------------------------------- port in use, the switch, New Token
held_port=$(free_port)
"$E2E_PYTHON" -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen()
time.sleep(600)' "$held_port" &
_e2e_started_pids+=($!)
wait_for 10 listening "$held_port" || fail "could not hold port $held_port"

open_mcp_page
set_port() {
  ui_click Port --role text --within "$win" || fail "no Port field"
  press_keys ctrl+a
  type_keys "$1"
  ui_click Apply --role "push button" --within "$win" || fail "no Apply button"
}
set_port "$held_port"
ui_wait "Port $held_port is already in use. Pick another port." --within "$win" >/dev/null ||
  fail "the page does not show that port $held_port is in use"
screenshot "$E2E_ROOT/mcp-port-in-use.png"
port=$(free_port)
set_port "$port"
ui_wait "Listening on 127.0.0.1:$port" --within "$win" >/dev/null || fail "the page does not say it listens on $port"
wait_for 10 listening "$port" || fail "nothing listens on $port after Apply"
pass "a port held by another process shows the port-in-use message; Apply another port listens there"

# A client that connected while the server was on and sends its request after the switch-off.
go="$E2E_ROOT/send-now"
"$E2E_PYTHON" - "$port" "$old_token" "$go" >"$E2E_ROOT/late.out" <<'PY' &
import os, socket, sys, time
port, token, go = int(sys.argv[1]), sys.argv[2], sys.argv[3]
body = b'{"jsonrpc":"2.0","id":1,"method":"ping"}'
head = (f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
        f"Authorization: Bearer {token}\r\nContent-Length: {len(body)}\r\n\r\n").encode()
with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
    s.sendall(head)
    deadline = time.monotonic() + 14
    while not os.path.exists(go) and time.monotonic() < deadline:
        time.sleep(0.05)
    s.sendall(body)
    data = b""
    while chunk := s.recv(65536):
        data += chunk
print(data.decode())
PY
late=$!
# "More Tools" (Up Up Up from the bottom), its submenu from the end: "All Tools…", "MCP Server".
tray_menu_keys Up Up Up Right Up Up Return
wait_for 10 not_listening "$port" || fail "the tray item did not switch the server off"
ui_wait Off --within "$win" >/dev/null || fail "the page does not say Off"
touch "$go"
wait "$late"
{ grep -q "^HTTP/1.1 503 Service Unavailable" "$E2E_ROOT/late.out" && grep -q "^tocka's MCP server is off$" "$E2E_ROOT/late.out"; } ||
  fail "a request while off: $(cat "$E2E_ROOT/late.out")"
switched_off_stored() { [ "$(record_field enabled)" = false ]; }
wait_for 10 switched_off_stored || fail "the switch-off was not stored"
tray_menu_keys Up Up Up Right Up Up Return
wait_for 10 listening "$port" || fail "the tray item did not switch the server on again"
pass "the tray item switches the server off (a request then gets 503) and on"

[[ "$(mcp_post "$port" "$old_token" "$ping")" == 200\ * ]] || fail "the token does not work before New Token"
scroll_into_view "New Token" --role "push button"
ui_click "New Token" --role "push button" --within "$win" || fail "no New Token button"
new_token_kept() { grep -qE '^[0-9a-f]{64}$' "$token_file" && ! grep -qx "$old_token" "$token_file"; }
wait_for 10 new_token_kept || fail "New Token did not replace the token file"
[[ "$(mcp_post "$port" "$old_token" "$ping")" == 401\ * ]] || fail "the old token still works after New Token"
new_token=$(cat "$token_file")
[[ "$(mcp_post "$port" "$new_token" "$ping")" == 200\ * ]] || fail "the new token is refused"
[ "$(stat -c %a "$token_file")" = 600 ] || fail "the new token file has mode $(stat -c %a "$token_file")"
grep -q -e "$new_token" -e "$old_token" "$defaults_file" && fail "the defaults file holds a token"
pass "after New Token the old token gets 401 at once, the new one works, the defaults hold none"
close_settings
stop_tocka
grep -q -e "$new_token" -e "$old_token" "$defaults_file" && fail "the defaults file holds a token after quitting"
pass "no token in the defaults file after quitting"
