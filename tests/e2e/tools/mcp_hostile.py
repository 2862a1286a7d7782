#!/usr/bin/env python3
"""Hostile and malformed clients against tocka's running MCP server, over raw loopback sockets.

  mcp_hostile.py requests PORT TOKEN     every malformed, refused or odd request: each answer
                                         must be exactly the expected one
  mcp_hostile.py places PORT TOKEN       16 idle connections are held (one of them sends a
                                         request with bare line feeds), the 17th is closed at
                                         once, the 16 are closed unanswered about 15 s after they
                                         connected, then a new client is served
  mcp_hostile.py screenshots PORT TOKEN N READY
                                         N take_screenshot calls at once (8 at a time); creates
                                         the file READY once all but one are answered (the caller
                                         then answers the one prompt) and prints
                                         "<declined> <waiting> <other>" counts once all are

Prints one line per failed check ("FAIL name: why") and exits 1 when any failed. No answer may
carry an Access-Control-* header.
"""

import concurrent.futures
import json
import socket
import sys
import threading
import time

TIMEOUT = 60.0


def exchange(port, data, *, read_timeout=TIMEOUT, shut_write=False):
    """Sends DATA on a new connection and reads until the server closes it; returns the bytes."""
    with socket.create_connection(("127.0.0.1", port), timeout=read_timeout) as s:
        if data:
            s.sendall(data)
        if shut_write:
            s.shutdown(socket.SHUT_WR)
        received = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            received += chunk
        return received


def head(port, method="POST", path="/mcp", *, host=None, token=None, extra=(), length=None,
         content_type="application/json", authorization=None):
    lines = [f"{method} {path} HTTP/1.1"]
    if host is not False:
        lines.append(f"Host: {host if host is not None else f'127.0.0.1:{port}'}")
    if content_type:
        lines.append(f"Content-Type: {content_type}")
    if authorization is not None:
        lines.append(f"Authorization: {authorization}")
    elif token:
        lines.append(f"Authorization: Bearer {token}")
    lines.extend(extra)
    if length is not None:
        lines.append(f"Content-Length: {length}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")


def post(port, token, body, **options):
    body = body if isinstance(body, bytes) else body.encode("utf-8")
    return head(port, token=token, length=len(body), **options) + body


def text_answer(status, reason, message, extra=()):
    """The server's plain-text answer, byte for byte."""
    body = (message + "\n").encode("utf-8")
    lines = [f"HTTP/1.1 {status} {reason}", "Content-Type: text/plain; charset=utf-8", *extra,
             f"Content-Length: {len(body)}", "Connection: close", "Cache-Control: no-store"]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8") + body


def json_answer(body):
    body = body.encode("utf-8")
    lines = ["HTTP/1.1 200 OK", "Content-Type: application/json", f"Content-Length: {len(body)}",
             "Connection: close", "Cache-Control: no-store"]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8") + body


def rpc_error(id_text, code, message):
    return json_answer('{"error":{"code":%d,"message":%s},"id":%s,"jsonrpc":"2.0"}'
                       % (code, json.dumps(message), id_text))


def tool_error(id_text, text):
    return json_answer('{"id":%s,"jsonrpc":"2.0","result":{"content":[{"text":%s,"type":"text"}],"isError":true}}'
                       % (id_text, json.dumps(text)))


def call(name, arguments, id_text="7"):
    arguments_text = "" if arguments is None else ',"arguments":' + arguments
    return '{"jsonrpc":"2.0","id":%s,"method":"tools/call","params":{"name":"%s"%s}}' % (
        id_text, name, arguments_text)


FORBIDDEN_HOST = text_answer(403, "Forbidden", "Forbidden host")
FORBIDDEN_ORIGIN = text_answer(403, "Forbidden", "Forbidden origin")
UNAUTHORIZED = text_answer(401, "Unauthorized", "Missing or wrong bearer token", ["WWW-Authenticate: Bearer"])
USE_POST = text_answer(405, "Method Not Allowed", "Use POST", ["Allow: POST"])
MODE_ERROR = 'mode must be a mode id like "focus" (lower-case letters, digits, dashes) or "" to clear.'
PING_BODY = '{"jsonrpc":"2.0","id":1,"method":"ping"}'

failures = []


def check(name, got, expected):
    if b"access-control" in got.split(b"\r\n\r\n", 1)[0].lower():
        failures.append(f"FAIL {name}: the answer carries an Access-Control header: {got[:300]!r}")
    elif got != expected:
        failures.append(f"FAIL {name}: got {got[:400]!r}, expected {expected[:400]!r}")


def requests_suite(port, token):
    ping = PING_BODY.encode()
    one_short = token[:-1]
    cases = [
        # The gate: hosts, origins, a browser's preflight.
        ("host of another site", post(port, token, ping, host=f"evil.example:{port}"), FORBIDDEN_HOST),
        ("no host", post(port, token, ping, host=False), FORBIDDEN_HOST),
        ("origin of another site", post(port, token, ping, extra=["Origin: http://evil.example"]), FORBIDDEN_ORIGIN),
        ("origin null", post(port, token, ping, extra=["Origin: null"]), FORBIDDEN_ORIGIN),
        ("origin https://localhost", post(port, token, ping, extra=["Origin: https://localhost"]), FORBIDDEN_ORIGIN),
        ("CORS preflight from another site",
         head(port, "OPTIONS", content_type=None, extra=["Origin: http://evil.example",
                                                         "Access-Control-Request-Method: POST",
                                                         "Access-Control-Request-Headers: authorization, content-type"]),
         FORBIDDEN_ORIGIN),
        ("CORS preflight from a local page",
         head(port, "OPTIONS", content_type=None, extra=[f"Origin: http://localhost:{port}",
                                                         "Access-Control-Request-Method: POST"]),
         UNAUTHORIZED),
        # The token.
        ("no token", post(port, None, ping), UNAUTHORIZED),
        ("wrong token", post(port, "0" * 64 if token != "0" * 64 else "1" * 64, ping), UNAUTHORIZED),
        ("scheme spelled bearer", post(port, None, ping, authorization=f"bearer {token}"), UNAUTHORIZED),
        ("token one character short", post(port, one_short, ping), UNAUTHORIZED),
        ("GET with the token", head(port, "GET", token=token, content_type=None), USE_POST),
        ("DELETE with the token", head(port, "DELETE", token=token, content_type=None), USE_POST),
        # The head.
        ("16,385 bytes without a blank line", b"POST /mcp HTTP/1.1\r\nX: " + b"a" * (16385 - 23),
         text_answer(431, "Request Header Fields Too Large", "Headers too large")),
        ("a body of 1,048,577 bytes announced", head(port, token=token, length=1048577),
         text_answer(413, "Content Too Large", "Body too large")),
        ("Transfer-Encoding", head(port, token=token, extra=["Transfer-Encoding: chunked"]),
         text_answer(501, "Not Implemented", "Chunked bodies are not supported")),
        ("two Host lines", post(port, token, ping, extra=[f"Host: 127.0.0.1:{port}"]),
         text_answer(400, "Bad Request", "Duplicate host")),
        ("bare line feeds past the header limit", b"POST /mcp HTTP/1.1\n" + b"\n" * (16385 - 19),
         text_answer(431, "Request Header Fields Too Large", "Headers too large")),
        ("invalid UTF-8 in the head", post(port, token, ping, extra=[]).replace(b"Content-Type", b"X: \xc3\x28\r\nContent-Type"),
         text_answer(400, "Bad Request", "Bad request")),
        ("NUL in the method", b"PO\0ST /mcp HTTP/1.1\r\n\r\n", text_answer(400, "Bad Request", "Bad request line")),
        ("NUL in a header value is only a byte", post(port, token, ping).replace(b"Content-Type", b"X: a\0b\r\nContent-Type"),
         json_answer('{"id":1,"jsonrpc":"2.0","result":{}}')),
        # Bodies.
        ("empty body", post(port, token, b""), rpc_error("null", -32700, "Parse error")),
        ("a mebibyte of [", post(port, token, b"[" * 1048576), rpc_error("null", -32700, "Parse error")),
        ("a batch", post(port, token, "[" + PING_BODY + "," + PING_BODY.replace('"id":1', '"id":2') + "]"),
         rpc_error("null", -32600, "Batches and non-object messages are not supported")),
        ("invalid UTF-8 body", post(port, token, b'{"jsonrpc":"2.0","id":1,"method":"p\xffing"}'),
         rpc_error("null", -32700, "Parse error")),
        ("array arguments", post(port, token, call("set_mode", "[]")),
         rpc_error("7", -32602, "arguments must be an object")),
        ("set_mode Focus", post(port, token, call("set_mode", '{"mode":"Focus"}')), tool_error("7", MODE_ERROR)),
        ("set_mode ../x", post(port, token, call("set_mode", '{"mode":"../x"}')), tool_error("7", MODE_ERROR)),
        ("set_mode of 33 letters", post(port, token, call("set_mode", '{"mode":"%s"}' % ("a" * 33))),
         tool_error("7", MODE_ERROR)),
        ("set_mode without arguments", post(port, token, call("set_mode", None)), tool_error("7", MODE_ERROR)),
        ("unknown tool", post(port, token, call("Get_Stats", "{}")), rpc_error("7", -32602, "Unknown tool: Get_Stats")),
        ("unknown method", post(port, token, '{"jsonrpc":"2.0","id":"r","method":"resources/list"}'),
         rpc_error('"r"', -32601, "Method not found: resources/list")),
        ("a notification", post(port, token, '{"jsonrpc":"2.0","method":"notifications/initialized"}'),
         b"HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n"),
    ]
    # Ids of every JSON type: numbers and strings are echoed, the others are refused.
    for id_text, answer in [
        ("42", json_answer('{"id":42,"jsonrpc":"2.0","result":{}}')),
        ("-1.5", json_answer('{"id":-1.5,"jsonrpc":"2.0","result":{}}')),
        ('"x\\"y"', json_answer('{"id":"x\\"y","jsonrpc":"2.0","result":{}}')),
        ("null", rpc_error("null", -32600, "Invalid id")),
        ("true", rpc_error("null", -32600, "Invalid id")),
        ("[1]", rpc_error("null", -32600, "Invalid id")),
        ('{"a":1}', rpc_error("null", -32600, "Invalid id")),
    ]:
        cases.append((f"id {id_text}", post(port, token, PING_BODY.replace('"id":1', '"id":' + id_text)), answer))

    for name, data, expected in cases:
        try:
            got = exchange(port, data)
        except OSError as error:
            failures.append(f"FAIL {name}: {error}")
            continue
        check(name, got, expected)
    # The server still serves.
    check("ping afterwards", exchange(port, post(port, token, PING_BODY)), json_answer('{"id":1,"jsonrpc":"2.0","result":{}}'))


def places_suite(port, token):
    started = time.monotonic()
    held = []
    for i in range(16):
        s = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        if i == 0:
            # Lines ended by bare line feeds never end the head: the request stays incomplete.
            s.sendall(f"POST /mcp HTTP/1.1\nHost: 127.0.0.1:{port}\n\n".encode())
        held.append((s, time.monotonic()))
    # Each of the 16 is accepted and counted before the next one: a ping that gets through now
    # would be one place too many. The 17th must be closed at once, unanswered.
    seventeenth = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
    t0 = time.monotonic()
    seventeenth.sendall(post(port, token, PING_BODY))
    try:
        got = seventeenth.recv(65536)
    except ConnectionResetError:
        got = b""
    if got:
        failures.append(f"FAIL the 17th connection was answered: {got[:200]!r}")
    elif time.monotonic() - t0 > 10:
        failures.append("FAIL the 17th connection was not closed at once")
    seventeenth.close()
    for index, (s, connected) in enumerate(held):
        try:
            got = s.recv(65536)
        except ConnectionResetError:
            got = b""
        after = time.monotonic() - connected
        if got:
            failures.append(f"FAIL idle connection {index} was answered: {got[:200]!r}")
        elif not 14.0 <= after <= 40.0:
            failures.append(f"FAIL idle connection {index} was closed {after:.1f} s after connecting, not at 15 s")
        s.close()
    check("a client after the idle ones", exchange(port, post(port, token, PING_BODY)),
          json_answer('{"id":1,"jsonrpc":"2.0","result":{}}'))
    print(f"places: {time.monotonic() - started:.1f} s", file=sys.stderr)


def screenshots_suite(port, token, count, ready):
    request = post(port, token, call("take_screenshot", "{}"))
    answered = [0]
    lock = threading.Lock()

    def one(_):
        got = exchange(port, request)
        with lock:
            answered[0] += 1
            if answered[0] == count - 1:
                open(ready, "w").close()
        body = got.split(b"\r\n\r\n", 1)[-1]
        try:
            result = json.loads(body)["result"]
            return result["content"][0].get("text", "") if result.get("isError") else "image"
        except (ValueError, KeyError, IndexError):
            return "unreadable: " + repr(got[:200])

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        answers = list(pool.map(one, range(count)))
    declined = answers.count("The user declined the screenshot.")
    waiting = answers.count("Another screenshot request is waiting for the user.")
    print(declined, waiting, count - declined - waiting)
    other = [a for a in answers if a not in ("The user declined the screenshot.",
                                             "Another screenshot request is waiting for the user.")]
    if other:
        print("other answers: " + "; ".join(other[:5]), file=sys.stderr)


def main():
    what, port, token = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if what == "requests":
        requests_suite(port, token)
    elif what == "places":
        places_suite(port, token)
    elif what == "screenshots":
        screenshots_suite(port, token, int(sys.argv[4]), sys.argv[5])
    else:
        sys.exit(f"unknown suite {what}")
    for line in failures:
        print(line)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
