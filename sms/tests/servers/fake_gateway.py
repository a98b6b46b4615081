#!/usr/bin/python3
"""A fake SMS gateway for the SMS tests and benchmarks.

Usage: fake_gateway.py RULES LOG
Binds an ephemeral port on 127.0.0.1, prints "PORT <n>" and serves until its
standard input is closed.

POST /send/gsend.aspx?name=..&pwd=..&dst=..&msg=..   a send
POST /send/getfee.aspx?name=..&pwd=..                a balance query
Query values are percent-encoded code page 936.

RULES is a JSON file, read again for every request (so a test may change it
mid-run; a missing file means the defaults):
  {"numbers": {"13900006008": ["code:6008"], ...},   per destination number
   "default": ["ok"],                                 any other number
   "balance": ["reply:id=1234"]}                      balance queries
Each list is walked one entry per request to that number (or to the balance);
its last entry repeats. Entries:
  ok              200 "num=1&success=<dst>&faile=&err=发送成功&errid=0"
  code:NNNN       200 "num=0&success=&faile=<dst>&err=发送失败&errid=NNNN"
  garbage         200 with bytes that are no reply
  html            200 with an HTML error page
  status:NNN      status NNN with an error page
  slow:S          waits S seconds, then as "ok"
  stall:S         waits S seconds before answering anything, then as "ok"
                  (past the client's limit it has given up by then)
  reply:TEXT      200 with TEXT
  trickle:S       200 announcing a long reply, then one byte every half
                  second for S seconds
LOG receives one JSON line per request when it arrives: kind (send, balance,
other), seq (per number or balance, from 0), the entry used (answer), name,
pwd, dst, msg (decoded from code page 936) and the raw query.
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

RULES, LOGFILE = sys.argv[1], sys.argv[2]
LOCK = threading.Lock()
COUNTS = {}


def load_rules():
    try:
        with open(RULES, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def pick(entries, key):
    n = COUNTS.get(key, 0)
    COUNTS[key] = n + 1
    return n, entries[min(n, len(entries) - 1)]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body):
        data = body.encode("cp936")
        try:
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=gb2312")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass  # the client gave up

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query, keep_blank_values=True, encoding="cp936")
        value = lambda k: q.get(k, [""])[0]
        rules = load_rules()
        dst = value("dst")
        if url.path == "/send/gsend.aspx":
            kind = "send"
            entries = rules.get("numbers", {}).get(dst) or rules.get("default") or ["ok"]
            key = "send:" + dst
        elif url.path == "/send/getfee.aspx":
            kind = "balance"
            entries = rules.get("balance") or ["reply:id=1234"]
            key = "balance"
        else:
            kind, entries, key = "other", ["status:404"], "other"
        with LOCK:
            seq, entry = pick(entries, key)
            with open(LOGFILE, "a", encoding="utf-8") as log:
                log.write(json.dumps({"kind": kind, "seq": seq, "answer": entry, "method": self.command,
                                      "path": url.path, "name": value("name"), "pwd": value("pwd"),
                                      "dst": dst, "msg": value("msg"), "query": url.query,
                                      "time": time.time()}, ensure_ascii=False) + "\n")
        verb, _, arg = entry.partition(":")
        accepted = "num=1&success=%s&faile=&err=发送成功&errid=0" % dst
        if verb == "trickle":
            try:
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                for _ in range(int(float(arg) * 2)):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass  # the client gave up
            return
        if verb in ("slow", "stall"):
            time.sleep(float(arg))
            verb = "ok"
        if verb == "ok":
            self._reply(200, accepted if kind == "send" else "id=1234")
        elif verb == "code":
            self._reply(200, "num=0&success=&faile=%s&err=发送失败&errid=%s" % (dst, arg))
        elif verb == "garbage":
            self._reply(200, "\u00b7\u00b7\u00b7 ### <<<>>> \u00b7\u00b7\u00b7")
        elif verb == "html":
            self._reply(200, "<html><head><title>错误</title></head><body><h1>Server Error</h1></body></html>")
        elif verb == "status":
            self._reply(int(arg), "<html><body>error %s</body></html>" % arg)
        elif verb == "reply":
            self._reply(200, arg)
        else:
            self._reply(500, "unknown rule " + entry)

    do_GET = _handle
    do_POST = _handle


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # the test closes it to stop the server
    os._exit(0)


main()
