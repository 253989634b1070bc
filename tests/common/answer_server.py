#!/usr/bin/env python3
"""A local HTTP server for the online tests: answers every GET with the bytes of
DIR/answer (404 when that file is missing) and appends each request path to
DIR/requests.log. Binds 127.0.0.1 on a free port and writes the port to DIR/port.
Ends on SIGTERM or after a time limit, whichever comes first."""
import http.server
import os
import signal
import sys
import threading

folder = sys.argv[1]
limit = float(sys.argv[2]) if len(sys.argv) > 2 else 600.0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        try:
            with open(os.path.join(folder, "answer"), "rb") as f:
                body = f.read()
            self.send_response(200)
        except OSError:
            body = b"<html>not found</html>"
            self.send_response(404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
signal.signal(signal.SIGTERM, lambda *a: threading.Thread(target=server.shutdown).start())
threading.Timer(limit, server.shutdown).start()
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
os._exit(0)
