#!/usr/bin/python3
"""HTTP server for the network helper tests.

Usage: http_server.py DOCROOT LOGFILE
Binds an ephemeral port on 127.0.0.1, prints "PORT <n>" and serves until its
standard input is closed. Every request is appended to LOGFILE as one JSON
line (method, raw path with query, headers, body length). Routes:
  /redirect?to=PATH  302 to PATH, setting the cookie session=abc
  /cookie            the request's Cookie header as the body
  /status/NNN        status NNN with the body "error page NNN"
  /slow/PATH         DOCROOT/PATH in blocks of 4 KiB, 20 ms apart (throttled)
  /nolength/PATH     DOCROOT/PATH without Content-Length (closes the connection)
  /trickle           200 announcing 1000 bytes, then one byte every half second
                     (for at most a minute)
  anything else      the bytes of DOCROOT/PATH (query ignored), else 404
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

DOCROOT, LOGFILE = sys.argv[1], sys.argv[2]
LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        with LOCK, open(LOGFILE, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "headers": dict(self.headers.items()),
                                  "body_length": length}) + "\n")
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            self._reply(302, b"", [("Location", target), ("Set-Cookie", "session=abc; Path=/")])
        elif url.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(120):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass  # the client gave up
        elif url.path == "/cookie":
            self._reply(200, (self.headers.get("Cookie") or "").encode())
        elif url.path.startswith("/slow/") or url.path.startswith("/nolength/"):
            slow = url.path.startswith("/slow/")
            path = os.path.join(DOCROOT, url.path.split("/", 2)[2])
            if not os.path.isfile(path):
                self._reply(404, b"not found")
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            if slow:
                self.send_header("Content-Length", str(len(body)))
            else:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            try:
                for i in range(0, len(body), 4096):
                    self.wfile.write(body[i:i + 4096])
                    self.wfile.flush()
                    if slow:
                        time.sleep(0.02)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
        elif url.path.startswith("/status/"):
            code = int(url.path.rsplit("/", 1)[1])
            self._reply(code, ("error page %d" % code).encode())
        else:
            path = os.path.join(DOCROOT, url.path.lstrip("/"))
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self._reply(200, f.read())
            else:
                self._reply(404, b"not found")

    do_GET = _handle
    do_POST = _handle


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # the test closes it to stop the server
    os._exit(0)


main()
