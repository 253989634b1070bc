#!/usr/bin/env python3
"""A local anonymous FTP server for the language pack tests: serves DIR/ftp read
only on 127.0.0.1, writes its port to DIR/ftp_port and appends each file sent
to DIR/ftp.log. Ends on SIGTERM or after a time limit."""
import logging
import os
import signal
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder = sys.argv[1]
limit = float(sys.argv[2]) if len(sys.argv) > 2 else 600.0
root = os.path.join(folder, "ftp")
os.makedirs(root, exist_ok=True)
logging.getLogger("pyftpdlib").setLevel(logging.WARNING)


class Handler(FTPHandler):
    def on_file_sent(self, file):
        with open(os.path.join(folder, "ftp.log"), "a") as log:
            log.write("/" + os.path.relpath(file, root).replace(os.sep, "/") + "\n")


authorizer = DummyAuthorizer()
authorizer.add_anonymous(root)
Handler.authorizer = authorizer
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), Handler)
signal.signal(signal.SIGTERM, lambda *a: server.close_all())
threading.Timer(limit, server.close_all).start()
with open(os.path.join(folder, "ftp_port.tmp"), "w") as f:
    f.write(str(server.address[1]))
os.replace(os.path.join(folder, "ftp_port.tmp"), os.path.join(folder, "ftp_port"))
try:
    server.serve_forever(handle_exit=False)
except Exception:
    pass
os._exit(0)
