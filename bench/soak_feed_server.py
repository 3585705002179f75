#!/usr/bin/env python3
"""The soak run's feed server on 127.0.0.1: every request for any path gets the next answer of
a rotation of good feeds, broken feeds, error statuses and slow answers (a good feed sent a few
bytes at a time over about 8 seconds).

Usage: soak_feed_server.py FEED_FOLDER PORT_FILE   (the chosen port is written to PORT_FILE)
"""

import http.server
import itertools
import os
import sys
import threading
import time

folder, port_file = sys.argv[1], sys.argv[2]
good = open(os.path.join(folder, "wellformed", "rome-rss_2.0.xml"), "rb").read()
broken = open(os.path.join(folder, "malformed", "fp-rss_incomplete_cdata.xml"), "rb").read()
rotation = itertools.cycle(["good", "broken", "error", "slow", "good", "missing"])
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with lock:
            kind = next(rotation)
        try:
            if kind in ("error", "missing"):
                self.send_response(500 if kind == "error" else 404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            body = good if kind in ("good", "slow") else broken
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if kind == "slow":
                step = max(1, len(body) // 40)
                for start in range(0, len(body), step):
                    self.wfile.write(body[start:start + step])
                    self.wfile.flush()
                    time.sleep(0.2)
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
