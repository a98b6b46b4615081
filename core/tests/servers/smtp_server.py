#!/usr/bin/python3
"""SMTP server (aiosmtpd) for the backup mail tests.

Usage: smtp_server.py MAILDIR USER PASSWORD [MODE]
Binds an ephemeral port on 127.0.0.1, prints "PORT <n>" and serves until its
standard input is closed. It offers AUTH LOGIN and PLAIN without TLS,
refuses mail from sessions that did not log in, and stores every message as
MAILDIR/<n>.eml. MAILDIR/<n>.json holds the envelope and what Python's own
MIME parser reads from the message: the decoded subject and sender, and per
leaf part its type, disposition and decoded file name, with the decoded
content in MAILDIR/<n>.part<i>.
MODE quiet-after-data: the server takes a message's data and then says
nothing for a minute before it answers. MODE quiet-at-data: the server says
nothing for a minute after the DATA command.
"""
import asyncio
import email
import email.policy
import json
import os
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

MAILDIR, USER, PASSWORD = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
MODE = sys.argv[4] if len(sys.argv) > 4 else ""


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
    return AuthResult(success=ok, handled=False)


class Handler:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        if MODE == "quiet-after-data":
            await asyncio.sleep(60)
        Handler.count += 1
        base = os.path.join(MAILDIR, str(Handler.count))
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in message.walk():
            if part.is_multipart():
                continue
            with open("%s.part%d" % (base, len(parts)), "wb") as f:
                f.write(part.get_payload(decode=True) or b"")
            parts.append({"type": part.get_content_type(),
                          "disposition": part.get_content_disposition() or "",
                          "filename": part.get_filename() or ""})
        summary = {"envelope_from": envelope.mail_from, "envelope_to": envelope.rcpt_tos,
                   "subject": str(message["subject"]), "from": str(message["from"]),
                   "to": str(message["to"]), "parts": parts}
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(summary, f, ensure_ascii=False)
        return "250 OK"


class QuietAtData(SMTP):
    async def smtp_DATA(self, arg):
        await asyncio.sleep(60)
        await super().smtp_DATA(arg)


async def serve():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: (QuietAtData if MODE == "quiet-at-data" else SMTP)(Handler(), hostname="localhost", authenticator=authenticator,
                     auth_required=True, auth_require_tls=False),
        "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    stopped = asyncio.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), loop.call_soon_threadsafe(stopped.set)),
                     daemon=True).start()
    await stopped.wait()
    os._exit(0)


asyncio.run(serve())
