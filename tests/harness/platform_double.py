#!/usr/bin/env python3
"""Stand-in for the remote platform: serves test pages and scripted API answers, records every request.

Every request becomes one JSON line in the log. Answers come from a routes file that is re-read on every
request, so a test can change them while the program under test runs. See tests/harness/README.md.
"""
import argparse
import base64
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".js": "application/javascript",
    ".json": "application/json",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
}


class Double:
    def __init__(self, log, routes, pages):
        self.log = log
        self.routes = routes
        self.pages = pages
        self.lock = threading.Lock()

    def record(self, entry):
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.lock:
            with open(self.log, "a", encoding="utf-8") as f:
                f.write(line)
                f.flush()

    def find_route(self, method, target):
        try:
            with open(self.routes, encoding="utf-8") as f:
                routes = json.load(f).get("routes", [])
        except (OSError, ValueError):
            return None
        path = target.split("?", 1)[0]
        for r in routes:
            if r.get("method", "GET").upper() != method:
                continue
            want = r.get("path", "")
            if want == (target if "?" in want else path):
                return r
        return None


# --- The platform's sign-in endpoints -------------------------------------------------------------------
# Served when no route names the request. The "signin" object of the routes file chooses each answer:
#   {"signin": {"ticket": "ok", "exchange": "ok", "refresh": "ok", "logout": "ok", "session": "ok",
#               "values": {...}}}
# where each answer is "ok", a status number (401, 403, 503, ...), "bad" (200 with a body that is not
# JSON) or "hang" (no answer until the client goes). "values" overrides what a success hands out (the
# defaults are SIGNIN_VALUES). The hand-off page GET /api/sso/session?ticket=T&next=N sets the session
# cookie and redirects to N on the same origin.
import urllib.parse  # noqa: E402

SIGNIN_PATHS = {
    ("POST", "/api/sso/ticket"): "ticket",
    ("POST", "/api/sso/client-session"): "exchange",
    ("POST", "/api/auth/refresh"): "refresh",
    ("POST", "/api/auth/logout"): "logout",
    ("GET", "/api/sso/session"): "session",
}
SIGNIN_VALUES = {
    "ticket": "ticket-0123456789abcdef",
    "user_id": "u-42",
    "exchange_token": "access-from-exchange-0001",
    "exchange_refresh_token": "refresh-from-exchange-0002",
    "refresh_token_out": "access-after-refresh-0003",
    "refreshed_refresh_token": "refresh-after-refresh-0004",
    "session_cookie": "vd_session=session-cookie-0005",
}


def signin_config(double):
    try:
        with open(double.routes, encoding="utf-8") as f:
            return json.load(f).get("signin", {})
    except (OSError, ValueError):
        return {}


def signin_answer(handler, endpoint):
    """Answers a sign-in endpoint as the test chose; False when the request is none of them."""
    config = signin_config(handler.double)
    choice = config.get(endpoint, "ok")
    values = dict(SIGNIN_VALUES, **config.get("values", {}))
    json_type = {"Content-Type": "application/json"}
    if choice == "hang":
        handler.wait_for_client_to_go()
        handler.close_connection = True
        return
    if choice == "bad":
        return handler.send(200, b"this is not json", {"Content-Type": "text/plain"})
    if choice != "ok":
        return handler.send(int(choice), b'{"error":"chosen by the test"}', json_type)
    if endpoint == "ticket":
        body = {"ticket": values["ticket"]}
    elif endpoint == "exchange":
        body = {"user": {"id": values["user_id"]}, "token": values["exchange_token"],
                "refreshToken": values["exchange_refresh_token"]}
    elif endpoint == "refresh":
        body = {"token": values["refresh_token_out"], "refreshToken": values["refreshed_refresh_token"]}
    elif endpoint == "logout":
        body = {}
    else:
        query = urllib.parse.parse_qs(handler.path.split("?", 1)[1] if "?" in handler.path else "")
        target = (query.get("next") or ["/"])[0]
        if not target.startswith("/") or target.startswith("//"):
            target = "/"
        return handler.send(302, b"", {"Location": target, "Set-Cookie": values["session_cookie"] +
                                       "; Path=/; Secure; SameSite=Lax"})
    return handler.send(200, json.dumps(body).encode("utf-8"), json_type)
# --- end of the sign-in endpoints -----------------------------------------------------------------------


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    double = None  # set per server

    def log_message(self, fmt, *args):  # the JSON log is the record; keep stderr quiet
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def wait_for_client_to_go(self, limit=120):
        end = time.monotonic() + limit
        sock = self.connection
        while time.monotonic() < end:
            r, _, _ = select.select([sock], [], [], 0.2)
            if r:
                try:
                    if not sock.recv(1, socket.MSG_PEEK):
                        return
                    sock.recv(65536)
                except (OSError, ssl.SSLError):
                    return

    def handle_any(self):
        body = self.read_body()
        entry = {
            "time": time.time(),
            "host": (self.headers.get("Host") or "").split(":")[0],
            "port": self.server.server_address[1],
            "scheme": "https" if isinstance(self.connection, ssl.SSLSocket) else "http",
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "body_b64": base64.b64encode(body).decode("ascii"),
        }
        self.double.record(entry)

        route = self.double.find_route(self.command, self.path)
        if route is not None:
            return self.answer_route(route)
        endpoint = SIGNIN_PATHS.get((self.command, self.path.split("?", 1)[0]))
        if endpoint is not None:
            return signin_answer(self, endpoint)
        if self.command == "OPTIONS":
            return self.send(204, b"", {"Access-Control-Allow-Methods": "GET, POST, OPTIONS",
                                        "Access-Control-Allow-Headers": "*"})
        if self.command in ("GET", "HEAD"):
            return self.answer_page()
        return self.send(404, b"not found\n", {"Content-Type": "text/plain"})

    def answer_route(self, route):
        mode = route.get("mode", "normal")
        if route.get("delay_ms"):
            time.sleep(route["delay_ms"] / 1000)
        status = int(route.get("status", 200))
        payload = route.get("body", "")
        data = base64.b64decode(route["body_b64"]) if "body_b64" in route else payload.encode("utf-8")
        headers = dict(route.get("headers", {}))
        if mode == "close":
            self.close_connection = True
            return
        if mode == "no-answer":
            self.wait_for_client_to_go()
            self.close_connection = True
            return
        if mode == "stall-body":
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(data) + 1024))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.wait_for_client_to_go()
            self.close_connection = True
            return
        self.send(status, data, headers)

    def answer_page(self):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        pages = self.double.pages
        data, ctype = None, "text/html; charset=utf-8"
        if pages:
            local = os.path.normpath(os.path.join(pages, path.lstrip("/")))
            if local == pages or local.startswith(pages + os.sep):
                if os.path.isdir(local):
                    local = os.path.join(local, "index.html")
                if os.path.isfile(local):
                    with open(local, "rb") as f:
                        data = f.read()
                    ctype = CONTENT_TYPES.get(os.path.splitext(local)[1], "application/octet-stream")
        if data is None:
            data = ("<!doctype html><html><head><meta charset=utf-8><title>double</title></head>"
                    "<body><p>%s</p></body></html>" % path.replace("<", "&lt;")).encode("utf-8")
        self.send(200, data, {"Content-Type": ctype})

    def send(self, status, data, headers):
        self.send_response(status)
        headers = dict(headers)
        headers.setdefault("Access-Control-Allow-Origin", "*")
        headers.setdefault("Cache-Control", "no-store")
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = do_PATCH = handle_any


def serve(double, bind, port, context):
    handler = type("BoundHandler", (Handler,), {"double": double})
    server = ThreadingHTTPServer((bind, port), handler)
    server.daemon_threads = True
    if context is not None:
        # The handshake happens in the request's own thread, so one silent client cannot stall the others.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--bind", default="127.0.0.1")
    p.add_argument("--https-port", type=int, action="append", default=[])
    p.add_argument("--http-port", type=int, action="append", default=[])
    p.add_argument("--port-file")
    p.add_argument("--log", required=True)
    p.add_argument("--routes", required=True)
    p.add_argument("--pages", default="")
    a = p.parse_args()

    double = Double(os.path.abspath(a.log), os.path.abspath(a.routes),
                    os.path.abspath(a.pages) if a.pages else "")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)
    ports = [serve(double, a.bind, port, context) for port in (a.https_port or [0])]
    ports += [serve(double, a.bind, port, None) for port in a.http_port]
    if a.port_file:
        tmp = a.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("\n".join(str(x) for x in ports) + "\n")
        os.rename(tmp, a.port_file)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
