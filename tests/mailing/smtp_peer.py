"""SMTP peers of the mailing tests.

Recorder is an aiosmtpd handler that files every accepted mail in a folder, one file each:
"FROM <address>", "RCPT <address>" per recipient, "SIZE <n>" when MAIL FROM carried it,
"AUTH <user>" when the client authenticated, "HELO <name>" or "EHLO <name>", an empty line,
then the data as received.  Options (further class arguments): "no-ehlo" refuses EHLO;
"slow=<seconds>" waits before accepting each mail.  Recipients whose local part begins with
"refuse" are refused with 550.

Run by aiosmtpd's command line it is the sink; run as a script it starts aiosmtpd's controller
with authentication over plain SMTP:
    python3 smtp_peer.py <port> <folder> <user> <password> <mechanisms> [options]
where mechanisms is a comma list of LOGIN, CRAM-MD5, PLAIN and "cram-fails" (CRAM-MD5 offered
but always refused).
"""
import asyncio
import hashlib
import hmac
import os
import signal
import sys
import time
import uuid

from aiosmtpd.smtp import MISSING, AuthResult, LoginPassword

USER = b""
PASSWORD = b""
CRAM_FAILS = False


class Recorder:
    def __init__(self, folder, *options):
        self.folder = folder
        self.no_ehlo = "no-ehlo" in options
        self.slow = 0.0
        for option in options:
            if option.startswith("slow="):
                self.slow = float(option[5:])
        os.makedirs(folder, exist_ok=True)

    @classmethod
    def from_cli(cls, parser, *args):
        return cls(*args)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        if self.no_ehlo:
            return ["502 5.5.1 EHLO not offered"]
        session.host_name = hostname
        session.greeting = "EHLO " + hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        session.greeting = "HELO " + hostname
        return "250 " + server.hostname

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].startswith("refuse"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.slow:
            await asyncio.sleep(self.slow)
        head = ["FROM " + envelope.mail_from]
        head += ["RCPT " + address for address in envelope.rcpt_tos]
        head += ["SIZE " + option[5:] for option in envelope.mail_options if option.upper().startswith("SIZE=")]
        login = getattr(session, "login_data", None)
        if login:
            head.append("AUTH " + login.decode("latin-1"))
        head.append(getattr(session, "greeting", ""))
        text = ("\n".join(head) + "\n\n").encode("latin-1") + envelope.original_content
        name = "%020d-%s" % (time.time_ns(), uuid.uuid4().hex)
        temporary = os.path.join(self.folder, "." + name)
        with open(temporary, "wb") as file:
            file.write(text)
        os.rename(temporary, os.path.join(self.folder, name))
        return "250 OK"

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%s@kivo.test>" % uuid.uuid4().hex).encode()
        answer = await server.challenge_auth(challenge)
        if answer is MISSING:
            return AuthResult(success=False)
        user, _, digest = answer.partition(b" ")
        expected = hmac.new(PASSWORD, challenge, hashlib.md5).hexdigest().encode()
        good = not CRAM_FAILS and user == USER and hmac.compare_digest(digest, expected)
        return AuthResult(success=good, auth_data=LoginPassword(user, b""))


def Check_Login(server, session, envelope, mechanism, auth_data):
    good = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
    return AuthResult(success=good, auth_data=auth_data)


def main():
    global USER, PASSWORD, CRAM_FAILS
    from aiosmtpd.controller import Controller

    port, folder, user, password, mechanisms = sys.argv[1:6]
    USER, PASSWORD = user.encode(), password.encode()
    offered = set(mechanisms.split(","))
    CRAM_FAILS = "cram-fails" in offered
    if CRAM_FAILS:
        offered.add("CRAM-MD5")
    excluded = [name for name in ("LOGIN", "CRAM-MD5", "PLAIN") if name not in offered]
    controller = Controller(Recorder(folder, *sys.argv[6:]), hostname="127.0.0.1", port=int(port),
                            auth_require_tls=False, authenticator=Check_Login,
                            auth_exclude_mechanism=excluded)
    controller.start()
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    controller.stop()


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    main()
