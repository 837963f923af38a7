#!/usr/bin/env python3
"""Loopback stand-in for the online score service, for the online tests only.

Started by the tests: it binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its standard input
closes (the test ends), or after a fixed lifetime. Every request for ".../crestboard.php?package=..." is decoded
with the decoder below, written from the protocol's rules (URL-safe Base64 -> protected container under the
request key -> query text), and the decoded query is appended to the log file as one line.

The path in front of "/crestboard.php" selects how the server answers (the tests put it into the base address):
  ok        replies as the protocol reads: register echoes the identity, xml returns rows, add answers "ok"
  500       an HTTP 500 error page           garbage    random bytes
  big       a body of 3 MiB                  delay      no answer for 20 s
  cut       a connection closed mid-body     rows       10 000 rows for the table
  noterm    rows without the rank-0 end      nan        rows with a NaN float score
  entry     "entry" elements in the reply    empty      a reply without rows
  longid    an oversized, dirty identity     redirect   302 to file:///etc/passwd
  hop       302 to the same query under /ok
"""
import base64
import os
import random
import sys
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import unquote

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "foundation"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from protected_text_golden import descramble  # noqa: E402
from loopback_server import make_server, serve  # noqa: E402


def unescape(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] == 0xFF and i + 1 < len(data):
            out.append(0x00 if data[i + 1] == 0xFD else 0xFF)
            i += 2
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


def decode_package(package, key):
    """URL-safe Base64 -> container (escaped scrambled bytes, 8 hex digits of checksum, marker) -> text."""
    raw = base64.b64decode(package.replace("-", "+").replace("_", "/"))
    if len(raw) < 16 or raw[-8:-1] != b"QVTXT1+":
        raise ValueError("no container")
    if raw[-1:] != b"+":
        raise ValueError("queries are never compressed")
    body = unescape(raw[:-16])
    checksum = int(raw[-16:-8], 16)
    if (sum(body) * len(body)) % (1 << 32) != checksum:
        raise ValueError("checksum")
    return descramble(body, key)


def parse_query(text):
    fields = {}
    for part in text.split("&"):
        name, _, value = part.partition("=")
        fields[name] = unquote(value, encoding="latin-1")
    return fields


def xml_text(value):
    return (value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def rows_reply(table, mode):
    rows = []
    if mode == "rows":
        # Compact rows (unnamed, all different), so that the list cap and not the body cap limits them.
        for i in range(10000):
            rows.append('<online_entry value="%s"><rank value="%d"/><score value="%d"/></online_entry>'
                        % (table, i + 1, 100000 - i))
        return "<r>" + "".join(rows) + "</r>"
    if mode == "empty":
        return '<r><code value="0"/></r>'
    scores = [(3, 700, "Cy"), (1, 900, "Al"), (2, 800, "Bo & co")]
    if mode == "nan":
        # Float bits in the low word: 2.5, NaN, 1.5, NaN, 4.0.
        scores = [(1, 0x40200000, "a"), (2, 0x7FC00000, "n1"), (3, 0x3FC00000, "b"), (4, 0x7FC00001, "n2"),
                  (5, 0x40800000, "c")]
    for rank, score, name in scores:
        rows.append('<online_entry value="%s"><rank value="%d"/><score value="%d"/><date value="1600000000"/>'
                    '<name value="%s"/></online_entry>' % (table, rank, score, xml_text(name)))
    if mode != "noterm":
        rows.append('<online_entry value="%s"/>' % table)
    extra = ""
    if mode == "entry":
        extra = ('<entry value="0"><score value="123456"/><date value="4294967295"/><name value="Forged"/>'
                 '<hash value="0"/></entry>')
    return "<r>" + extra + "".join(rows) + "</r>"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "loopback"

    def log_message(self, fmt, *args):
        pass

    def send_text(self, status, body, content_type="text/xml"):
        data = body if isinstance(body, bytes) else body.encode("latin-1")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path, _, rest = self.path.partition("?")
        mode = path.rsplit("/crestboard.php", 1)[0].strip("/") or "ok"
        package = rest[len("package="):] if rest.startswith("package=") else ""
        try:
            query = decode_package(package, self.server.key).decode("latin-1")
        except Exception as error:  # a request the client should never send
            query = "UNDECODABLE " + str(error)
        with self.server.log_lock, open(self.server.log_path, "a", encoding="latin-1") as log:
            log.write("%s %s\n" % (mode, query))
        fields = parse_query(query)
        user_agent = self.headers.get("User-Agent", "")
        if user_agent != "Daemon":
            self.send_text(400, "<r><message value=\"agent %s\"/></r>" % xml_text(user_agent))
            return

        if mode == "500":
            self.send_text(500, "<html><body><h1>Internal Server Error</h1></body></html>", "text/html")
        elif mode == "garbage":
            self.send_text(200, bytes(random.Random(7).randrange(256) for _ in range(5000)))
        elif mode == "big":
            self.send_text(200, b"<r>" + b" " * (3 * 1024 * 1024) + b"</r>")
        elif mode == "delay":
            time.sleep(20)
            self.send_text(200, "<r/>")
        elif mode == "cut":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"<r>" + b" " * 1000)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif mode == "redirect":
            self.send_response(302)
            self.send_header("Location", "file:///etc/passwd")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif mode == "hop":
            self.send_response(302)
            self.send_header("Location", "/ok/crestboard.php?" + rest)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif fields.get("cmd") == "register":
            if mode == "longid":
                reply = '<r><online_id value="x%s&quot;y&#10;z"/><player value="%s"/></r>' % ("m" * 5000, "n" * 5000)
            else:
                reply = '<r><online_id value="%s"/><player value="%s"/><code value="0"/></r>' % (
                    xml_text(fields.get("mail", "")), xml_text(fields.get("name", "")))
            self.send_text(200, reply)
        elif fields.get("cmd") == "xml":
            self.send_text(200, rows_reply(fields.get("leaderboard", ""), mode))
        else:
            self.send_text(200, "<r><code value=\"1\"/><message value=\"ok\"/></r>")


def main():
    log_path = sys.argv[1] if len(sys.argv) > 1 else os.devnull
    key = (sys.argv[2] if len(sys.argv) > 2 else "crestboards").encode("latin-1")
    server = make_server(Handler)
    server.log_path = log_path
    server.key = key
    serve(server)


if __name__ == "__main__":
    main()
