"""The SMTP sink of the mailing tests, run by aiosmtpd's command line.

Recorder is an aiosmtpd handler that files every accepted mail in a folder, one file each:
"FROM <address>", "RCPT <address>" per recipient, "SIZE <n>" when MAIL FROM carried it,
"HELO <name>" or "EHLO <name>", an empty line, then the data as received.  Option (a further
class argument): "slow=<seconds>" waits before accepting each mail.  Recipients whose local part
begins with "refuse" are refused with 550.
"""
import asyncio
import os
import time
import uuid


class Recorder:
    def __init__(self, folder, *options):
        self.folder = folder
        self.slow = 0.0
        for option in options:
            if option.startswith("slow="):
                self.slow = float(option[5:])
        os.makedirs(folder, exist_ok=True)

    @classmethod
    def from_cli(cls, parser, *args):
        return cls(*args)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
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
        head.append(getattr(session, "greeting", ""))
        text = ("\n".join(head) + "\n\n").encode("latin-1") + envelope.original_content
        name = "%020d-%s" % (time.time_ns(), uuid.uuid4().hex)
        temporary = os.path.join(self.folder, "." + name)
        with open(temporary, "wb") as file:
            file.write(text)
        os.rename(temporary, os.path.join(self.folder, name))
        return "250 OK"
