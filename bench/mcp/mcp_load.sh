#!/usr/bin/env bash
# shellcheck disable=SC2119 # the lib.sh helpers take optional arguments
# The local MCP server under load, in a private X session: our load generator (mcp_load.cpp, a
# fresh connection per request) sends tools/call get_stats with 1, 8 and 16 clients to tocka and,
# in the same run, to the official MCP TypeScript SDK's own server (sdk_server.mjs: McpServer on
# its Streamable HTTP transport, stateless, JSON answers, the same get_stats result). Then the
# click-to-sound latency (bench/e2e/onset_latency.py: an XTest click to the first sound on the
# null sink) with the server idle and while 16 clients load it.
#
#   bench/mcp/mcp_load.sh [BUILD_DIR]                 (default: build)
#   REQUESTS=20000 CLIENTS="1 8 16" CLICKS=100 bench/mcp/mcp_load.sh build
#
# Prints one row per server and client count: requests, failed, seconds, requests/s, p50, p99
# and max in microseconds; then the click latency rows of onset_latency.py (milliseconds).
# Needs node and the SDK in tests/e2e/mcp-client (scripts/setup-deps).
set -uo pipefail
mine=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/e2e/in_session.sh
source "$mine/../e2e/in_session.sh" 1800 "$@"
requests=${REQUESTS:-20000}
counts=${CLIENTS:-1 8 16}
clicks=${CLICKS:-100}
out="$E2E_ROOT/mcp"
mkdir -p "$out"

c++ -O2 -std=c++20 -pthread -o "$out/mcp_load" "$mine/mcp_load.cpp" 2>"$E2E_LOG_DIR/mcp_load-build.log" ||
  fail "could not build mcp_load: $(cat "$E2E_LOG_DIR/mcp_load-build.log")"
free_port() { "$E2E_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
listening() { "$E2E_PYTHON" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2).close()' "$1" 2>/dev/null; }

port=$(free_port)
record=$(printf '{"enabled":true,"port":%s,"token":""}' "$port" | base64 -w0)
defaults_set tool.mcp-server "{\"data\":\"$record\"}"
prefs_set '{"releaseVolume": 0}'
start_tocka
wait_for 30 listening "$port" || fail "tocka's MCP server does not listen on $port"
token_file="$XDG_DATA_HOME/Tocka/mcp-token"
wait_for 10 test -s "$token_file" || fail "no token file"
token=$(cat "$token_file")

# The peer answers get_stats with tocka's own result.
stats=$("$E2E_PYTHON" - "$port" "$token" <<'PY'
import json, socket, sys
port, token = int(sys.argv[1]), sys.argv[2]
body = b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_stats","arguments":{}}}'
head = (f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: Bearer {token}\r\n"
        f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n").encode()
with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
    s.sendall(head + body)
    data = b""
    while chunk := s.recv(65536):
        data += chunk
print(json.dumps(json.loads(data.split(b"\r\n\r\n", 1)[1])["result"]["structuredContent"], separators=(",", ":")))
PY
) || fail "get_stats did not answer"
peer_port=$(free_port)
node "$mine/sdk_server.mjs" "$peer_port" "$token" "$stats" >"$E2E_LOG_DIR/sdk-server.log" 2>&1 &
peer_pid=$!
_e2e_started_pids+=("$peer_pid")
wait_for 30 listening "$peer_port" || fail "the SDK's server does not listen: $(cat "$E2E_LOG_DIR/sdk-server.log")"

printf '%-6s %7s %8s %6s %7s %9s %8s %8s %9s\n' server clients requests failed seconds "req/s" p50_us p99_us max_us
for clients in $counts; do
  for server in tocka sdk; do
    target=$port
    [ "$server" = sdk ] && target=$peer_port
    read -r label n sent failed seconds rate p50 p99 max < <("$out/mcp_load" --port "$target" --token "$token" \
      --clients "$clients" --requests "$requests" --label "$server" 2>>"$E2E_LOG_DIR/mcp_load.log") ||
      fail "mcp_load against $server failed"
    printf '%-6s %7s %8s %6s %7s %9s %8s %8s %9s\n' "$label" "$n" "$sent" "$failed" "$seconds" "$rate" "$p50" "$p99" "$max"
  done
done
kill "$peer_pid" 2>/dev/null

# Click to sound, idle and while 16 clients load the server for the whole measurement.
interval=0.25
printf '%-28s %5s %6s %8s %8s %8s %8s\n' source events misses median p95 min max
"$E2E_PYTHON" "$mine/../e2e/onset_latency.py" --out "$out" --label "click=tocka, server idle" -- \
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks 640 500 "$clicks" --interval "$interval" \
  --log "$out/send.log" | grep -v '^(clock' || fail "the idle click measurement failed"
mv "$out/send.log" "$out/send-idle.log"
load_seconds=$("$E2E_PYTHON" -c "print($clicks * $interval + 8)")
"$out/mcp_load" --port "$port" --token "$token" --clients 16 --seconds "$load_seconds" --label "tocka-under-clicks" \
  >"$out/load-during-clicks.txt" 2>>"$E2E_LOG_DIR/mcp_load.log" &
loader=$!
_e2e_started_pids+=("$loader")
"$E2E_PYTHON" "$mine/../e2e/onset_latency.py" --out "$out" --label "click=tocka, 16 MCP clients" -- \
  "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" clicks 640 500 "$clicks" --interval "$interval" \
  --log "$out/send.log" | grep -v '^(clock' || fail "the click measurement under load failed"
wait "$loader"
echo "load meanwhile: $(cat "$out/load-during-clicks.txt")"
stop_tocka
