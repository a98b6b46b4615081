#!/usr/bin/python3
"""FTP server (pyftpdlib) for the backup upload tests.

Usage: ftp_server.py ROOT USER PASSWORD COMMANDLOG
Binds an ephemeral port on 127.0.0.1 (passive ports ephemeral too), prints
"PORT <n>" and serves until its standard input is closed. USER logs in with
ROOT as home; every command verb received is appended to COMMANDLOG.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

ROOT, USER, PASSWORD, COMMANDLOG = sys.argv[1:5]


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(COMMANDLOG, "a", encoding="utf-8") as log:
            log.write(cmd + ("" if cmd in ("PASS",) else " " + (arg or "")) + "\n")
        return super().pre_process_command(line, cmd, arg)


def main():
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, ROOT, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.masquerade_address = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever(handle_exit=False)


main()
