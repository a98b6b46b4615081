#!/usr/bin/python3
"""FTP server (pyftpdlib) for the backup upload tests.

Usage: ftp_server.py ROOT USER PASSWORD COMMANDLOG [MODE]
Binds an ephemeral port on 127.0.0.1 (passive ports ephemeral too), prints
"PORT <n>" and serves until its standard input is closed. USER logs in with
ROOT as home; every command received is appended to COMMANDLOG (without the
password). MODE sets how the server treats names:
  utf8-refused  lists UTF8 in FEAT, answers "OPTS UTF8 ON" with 501 (default)
  utf8-ok       lists UTF8 in FEAT, answers "OPTS UTF8 ON" with 200
  gbk           does not list UTF8 and reads names in code page 936
  trickle       as utf8-refused, reading uploads at 4 KiB a second
  quiet         as utf8-refused, reading the first block of an upload only
  stall-128k    as utf8-refused, reading the first 128 KB of an upload and then
                nothing more (the upload's rest waits in the buffers and the
                server never answers it)
  stall-128k-mute  as stall-128k, and every connection after the first is
                taken and never greeted (no 220)
"""
import os
import socket
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

ROOT, USER, PASSWORD, COMMANDLOG = sys.argv[1:5]
MODE = sys.argv[5] if len(sys.argv) > 5 else "utf8-refused"


CONNECTIONS = [0]


class Handler(FTPHandler):
    def handle(self):
        CONNECTIONS[0] += 1
        if MODE == "stall-128k-mute" and CONNECTIONS[0] > 1:
            return  # taken, never greeted
        super().handle()

    def pre_process_command(self, line, cmd, arg):
        with open(COMMANDLOG, "a", encoding="utf-8") as log:
            log.write(cmd + ("" if cmd in ("PASS",) else " " + (arg or "")) + "\n")
        return super().pre_process_command(line, cmd, arg)

    def decode(self, data):
        return data.decode("gbk" if MODE == "gbk" else "utf8", self.unicode_errors)

    def ftp_OPTS(self, line):
        if MODE == "utf8-ok" and line.strip().upper() == "UTF8 ON":
            self.respond("200 Always in UTF8 mode.")
        else:
            super().ftp_OPTS(line)

    def ftp_FEAT(self, line):
        if MODE != "gbk":
            return super().ftp_FEAT(line)
        self.push("211-Features supported:\r\n EPRT\r\n EPSV\r\n SIZE\r\n211 End FEAT.\r\n")


def main():
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, ROOT, perm="elradfmwMT")
    Handler.authorizer = authorizer
    if MODE in ("trickle", "quiet"):
        class Throttled(ThrottledDTPHandler):
            read_limit = 4096 if MODE == "trickle" else 1
        Handler.dtp_handler = Throttled
    if MODE in ("stall-128k", "stall-128k-mute"):
        class Stalling(DTPHandler):
            def __init__(self, sock, cmd_channel):
                # a small receive buffer, as across a network: what this
                # server's side acknowledges is near what it has read
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
                super().__init__(sock, cmd_channel)

            def recv(self, buffer_size):
                chunk = super().recv(min(buffer_size, max(1, 128 * 1024 - self.tot_bytes_received)))
                if self.tot_bytes_received + len(chunk) >= 128 * 1024:
                    self.del_channel()  # nothing is read any more
                return chunk
        Handler.dtp_handler = Stalling
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever(handle_exit=False)


main()
