"""A real SMTP server for the mail client's tests: aiosmtpd on 127.0.0.1 with AUTH LOGIN.

Usage: smtp_peer.py OUT LOGIN PASSWORD [CERT KEY]
With CERT and KEY the server speaks TLS from the first byte. Prints "PORT <n>" once listening.
Every accepted message is written to OUT as JSON: the envelope and the decoded message.
"""

import asyncio
import base64
import email
import email.policy
import json
import ssl
import sys
import logging

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, out):
        self.out = out
        self.logins = []

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        parts = list(message.iter_parts())
        attachment = parts[1] if len(parts) > 1 else None
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "logins": self.logins,
            "from": str(message["From"]),
            "to": str(message["To"]),
            "cc": str(message["Cc"]) if message["Cc"] is not None else None,
            "subject": str(message["Subject"]),
            "date": str(message["Date"]) if message["Date"] is not None else None,
            "message_id": str(message["Message-ID"]) if message["Message-ID"] is not None else None,
            "longest_header_line": max(
                len(line) for line in envelope.original_content.split(b"\r\n\r\n")[0].split(b"\r\n")),
            "body": parts[0].get_content() if parts else None,
            "attachment_type": attachment.get_content_type() if attachment else None,
            "attachment_name": attachment.get_filename() if attachment else None,
            "attachment": base64.b64encode(attachment.get_payload(decode=True)).decode() if attachment else None,
        }
        with open(self.out, "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        return "250 Message accepted"


def main():
    logging.getLogger("mail.log").setLevel(logging.ERROR)  # aiosmtpd warns about its own login_data
    out, login, password = sys.argv[1:4]
    recorder = Recorder(out)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        recorder.logins.append(auth_data.login.decode("utf-8"))
        ok = auth_data.login.decode("utf-8") == login and auth_data.password.decode("utf-8") == password
        # Not "handled": the server itself answers 535 to a refused login.
        return AuthResult(success=ok, handled=False)

    tls = None
    if len(sys.argv) > 5:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(sys.argv[4], sys.argv[5])

    loop = asyncio.new_event_loop()
    factory = lambda: SMTP(recorder, hostname="peer.test", authenticator=authenticator,
                           auth_require_tls=False, auth_exclude_mechanism=["PLAIN"])
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0, ssl=tls))
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
