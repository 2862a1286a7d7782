#!/usr/bin/env bash
# The local MCP server as a client program meets it, over raw loopback sockets:
#   - switched on in the stored settings, it listens on the stored port at launch; the token is
#     made then, kept in a private 0600 file (no Secret Service runs in the session) and never in
#     the defaults file;
#   - initialize, tools/list (the six tools in order) and get_stats answer; a wrong or missing
#     token gets 401, a GET 405;
#   - take_screenshot asks the user first: the prompt opens in front, Return declines it, and a
#     click on "Take Screenshot" sends a PNG of the screen.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

port=$("$E2E_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
record=$(printf '{"enabled":true,"port":%s,"token":""}' "$port" | base64 -w0)
defaults_set tool.mcp-server "{\"data\":\"$record\"}"
token_file="$XDG_DATA_HOME/Tocka/mcp-token"

# POSTs BODY to the endpoint with TOKEN (may be empty) and METHOD (POST); prints "STATUS BODY".
mcp() {
  "$E2E_PYTHON" - "$port" "$1" "$2" "${3:-POST}" <<'PY'
import socket, sys
port, token, body, method = int(sys.argv[1]), sys.argv[2], sys.argv[3].encode(), sys.argv[4]
head = f"{method} /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
if token:
    head += f"Authorization: Bearer {token}\r\n"
head += f"Content-Length: {len(body)}\r\n\r\n"
with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
    s.sendall(head.encode() + body)
    data = b""
    while chunk := s.recv(65536):
        data += chunk
status = data.split(b" ", 2)[1].decode()
print(status, data.split(b"\r\n\r\n", 1)[1].decode())
PY
}
call() { printf '{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"%s","arguments":{}}}' "$1"; }
listening() { "$E2E_PYTHON" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2).close()' "$port" 2>/dev/null; }

a11y_enable
start_tocka
wait_for 30 listening || fail "nothing listens on 127.0.0.1:$port"
wait_for 10 test -s "$token_file" || fail "no token file at $token_file"
token=$(cat "$token_file")
[[ "$token" =~ ^[0-9a-f]{64}$ ]] || fail "the token file holds no 64-digit token"
[ "$(stat -c %a "$token_file")" = 600 ] || fail "the token file has mode $(stat -c %a "$token_file")"
[ "$(stat -c %a "$(dirname "$token_file")")" = 700 ] || fail "the data folder is not private"
grep -q "$token" "$XDG_CONFIG_HOME/tocka/defaults.json" 2>/dev/null && fail "the defaults file holds the token"
stored=$(defaults_get tool.mcp-server | base64 -d)
[ "$("$E2E_PYTHON" -c 'import json, sys; print(json.loads(sys.argv[1])["token"] == "")' "$stored")" = True ] ||
  fail "the stored record's token is not empty: $stored"
pass "listening on $port with a private token file"

reply=$(mcp "$token" '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}}')
[[ "$reply" == 200\ *'"serverInfo"'* ]] || fail "initialize: $reply"
reply=$(mcp "$token" '{"jsonrpc":"2.0","id":2,"method":"tools/list"}')
names=$("$E2E_PYTHON" -c 'import json, sys; print(" ".join(t["name"] for t in json.loads(sys.argv[1].split(" ", 1)[1])["result"]["tools"]))' "$reply")
[ "$names" = "get_stats get_mode set_mode start_recording stop_recording take_screenshot" ] || fail "tools/list: $names"
reply=$(mcp "$token" "$(call get_stats)")
[[ "$reply" == 200\ *'"clicksAllTime"'* ]] || fail "get_stats: $reply"
[[ "$(mcp "" "$(call get_stats)")" == 401\ * ]] || fail "no token was not refused with 401"
[[ "$(mcp "${token%?}0" "$(call get_stats)")" == 401\ * ]] || [ "${token: -1}" = 0 ] || fail "a wrong token was not refused"
[[ "$(mcp "$token" "" GET)" == 405\ * ]] || fail "GET was not refused with 405"
pass "initialize, tools/list, get_stats and the refusals"

# ---------------------------------------------------------------- the consent prompt
answer_file="$E2E_ROOT/screenshot-answer.txt"
mcp "$token" "$(call take_screenshot)" >"$answer_file" &
asker=$!
ui_wait "Take Screenshot" || fail "no consent prompt appeared"
screenshot "$E2E_ROOT/mcp-consent.png"
prompt=$(xdotool search --sync --onlyvisible --name '^tocka$' | tail -1)
xdotool windowactivate --sync "$prompt" 2>/dev/null || true
press_keys Return
wait "$asker"
grep -q "The user declined the screenshot." "$answer_file" || fail "Return did not decline: $(cat "$answer_file")"
ui_gone "Take Screenshot" || fail "the prompt stayed open after Return"
pass "Return declines the screenshot"

mcp "$token" "$(call take_screenshot)" >"$answer_file" &
asker=$!
ui_wait "Take Screenshot" || fail "no consent prompt appeared the second time"
ui_click "Take Screenshot"
wait "$asker"
grep -q '"mimeType":"image/png"' "$answer_file" || fail "no PNG came back: $(head -c 300 "$answer_file")"
grep -q 'Main display, ' "$answer_file" || fail "the caption is missing"
pass "Take Screenshot sends a PNG of the screen"
stop_tocka
