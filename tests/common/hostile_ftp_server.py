#!/usr/bin/env python3
"""An FTP server that goes quiet, for the language pack download tests. It
answers the control connection as any server does, then on RETR:
  stall   sends the first 20000 bytes over the data connection and then nothing
          more, the connections held open;
  silent  says the transfer starts but never opens (active) or accepts
          (passive) the data connection.
It writes its port to DIR/<mode>_port and each command to DIR/<mode>.log, and ends
on SIGTERM or after a time limit.
  hostile_ftp_server.py DIR MODE [SECONDS]"""
import os
import signal
import socket
import sys
import threading
import time

folder, mode = sys.argv[1], sys.argv[2]
limit = float(sys.argv[3]) if len(sys.argv) > 3 else 600.0
held = []  # sockets kept open, never written to again
log_lock = threading.Lock()


def note(line):
    with log_lock, open(os.path.join(folder, mode + ".log"), "a") as log:
        log.write(line + "\n")


def serve(control):
    reply = lambda text: control.sendall((text + "\r\n").encode())
    reply("220 ready")
    active = None  # the client's address for PORT
    passive = None  # our listening socket for PASV
    buffer = b""
    while True:
        try:
            data = control.recv(4096)
        except OSError:
            return
        if not data:
            return
        buffer += data
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            text = line.decode("latin-1").strip()
            verb, _, arg = text.partition(" ")
            verb = verb.upper()
            note(text if verb != "PASS" else "PASS ...")
            if verb == "USER":
                reply("331 password please")
            elif verb == "PASS":
                reply("230 logged in")
            elif verb == "PWD":
                reply('257 "/"')
            elif verb == "SIZE":
                reply("213 100000")
            elif verb == "PORT":
                parts = [int(p) for p in arg.split(",")]
                active = (".".join(map(str, parts[:4])), parts[4] * 256 + parts[5])
                reply("200 ok")
            elif verb == "PASV":
                passive = socket.socket()
                passive.bind(("127.0.0.1", 0))
                passive.listen(1)
                held.append(passive)
                port = passive.getsockname()[1]
                reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
            elif verb == "RETR":
                reply("150 opening the data connection")
                if mode == "silent":
                    continue  # nothing ever comes
                if passive is not None:
                    data_socket, _ = passive.accept()
                else:
                    data_socket = socket.create_connection(active)
                held.append(data_socket)
                data_socket.sendall(b"x" * 20000)
                note("sent 20000 bytes")
            elif verb == "QUIT":
                reply("221 bye")
                return
            else:
                reply("200 ok")


def main():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    threading.Timer(limit, lambda: os._exit(0)).start()
    with open(os.path.join(folder, mode + "_port.tmp"), "w") as f:
        f.write(str(server.getsockname()[1]))
    os.replace(os.path.join(folder, mode + "_port.tmp"), os.path.join(folder, mode + "_port"))
    while True:
        control, _ = server.accept()
        held.append(control)
        threading.Thread(target=serve, args=(control,), daemon=True).start()


main()
