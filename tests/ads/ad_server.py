#!/usr/bin/env python3
"""Loopback file server for the ad package tests only.

Started by the tests: it binds 127.0.0.1 on a free port, prints "PORT <n>" and serves the files of the folder given
as its first argument (by their file name; anything else is a 404) until its standard input closes or a fixed
lifetime ends. Every requested path is appended to the log file named by the second argument.
"""
import os
import sys
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_server import make_server, serve  # noqa: E402


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(self.path + "\n")
        name = os.path.basename(self.path.split("?")[0])
        path = os.path.join(self.server.folder, name)
        if not name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = make_server(Handler)
    server.folder = sys.argv[1]
    server.log_path = sys.argv[2]
    serve(server)


if __name__ == "__main__":
    main()
