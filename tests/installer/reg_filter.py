#!/usr/bin/env python3
"""Reads a reg.exe export (UTF-16) and prints it without Wine's own bookkeeping:
Software\\Wine, and the shell caches Wine's explorer refreshes on any start
(MountPoints2, ShellNoRoam, MUICache). A PendingFileRenameOperations value is
left out only when every file it names is the uninstaller's own temporary copy
(NSIS runs the uninstaller from %TEMP%\\~nsu*.tmp and deletes that copy at the
next restart, as it does on Windows); any other pending rename stays in."""
import re
import sys

text = open(sys.argv[1], "rb").read().decode("utf-16").replace("\r", "")
# Join continued values.
text = re.sub(r"\\\n  ", "", text)
skip = False
for line in text.split("\n"):
    if line.startswith("["):
        skip = bool(re.search(r"\\Software\\Wine(\\|\])|MountPoints2|ShellNoRoam|MUICache", line))
    if skip:
        continue
    if line.startswith('"PendingFileRenameOperations"=hex(7):'):
        data = bytes(int(b, 16) for b in line.split(":", 1)[1].split(",") if b)
        names = [n for n in data.decode("utf-16-le").split("\0") if n]
        if names and all(re.search(r"\\~nsu[^\\]*\.tmp(\\|$)", n, re.I) for n in names):
            continue
    print(line)
