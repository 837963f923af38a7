"""Start-up shared by the tests' loopback servers.

A server binds 127.0.0.1 on a free port, prints "PORT <n>" for the test to read and serves until its standard input
closes (the test holds it open and ends) or a fixed lifetime runs out, so a crashed test never leaves it behind.
"""
import os
import sys
import threading
from http.server import ThreadingHTTPServer

LIFETIME_SECONDS = 240


def make_server(handler):
    """A threaded server for handler on 127.0.0.1 with a free port; log_lock guards the server's log file."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    server.log_lock = threading.Lock()
    return server


def serve(server):
    """Prints the port and serves until standard input ends or the lifetime runs out."""
    print("PORT %d" % server.server_address[1], flush=True)

    def stop_when_parent_goes():
        try:
            sys.stdin.buffer.read()
        except Exception:
            pass
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    threading.Timer(LIFETIME_SECONDS, lambda: os._exit(0)).start()
    server.serve_forever()
