#!/usr/bin/env python3
"""Reads a reg.exe export (UTF-16) of a whole hive and prints it without what
Wine itself writes there while programs run, each named here:
- HKCU\\Software\\Wine and HKLM\\Software\\Wine: Wine's own settings and state;
- MountPoints2, ShellNoRoam, MUICache: the shell caches Wine's explorer
  refreshes on any start;
- HKCU\\Console: the defaults Wine's console host writes the first time a console
  program (pdltool) runs; Windows has the key in every profile;
- HKLM\\System\\CurrentControlSet\\Control\\Video: the display driver Wine's desktop
  process registers, under a new id, when it starts on a display.
A PendingFileRenameOperations value is left out only when every file it names
is the uninstaller's own temporary copy (NSIS runs the uninstaller from
%TEMP%\\~nsu*.tmp and deletes that copy at the next restart, as it does on
Windows); any other pending rename stays in."""
import re
import sys

NOISE = re.compile(
    r"^\[HKEY_(CURRENT_USER|LOCAL_MACHINE)\\Software\\Wine(\\|\])"
    r"|MountPoints2|ShellNoRoam|MUICache"
    r"|^\[HKEY_CURRENT_USER\\Console(\\|\])"
    r"|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video(\\|\])",
    re.I)

text = open(sys.argv[1], "rb").read().decode("utf-16").replace("\r", "")
# Join continued values.
text = re.sub(r"\\\n  ", "", text)
skip = False
for line in text.split("\n"):
    if line.startswith("["):
        skip = bool(NOISE.search(line))
    if skip:
        continue
    if line.startswith('"PendingFileRenameOperations"=hex(7):'):
        data = bytes(int(b, 16) for b in line.split(":", 1)[1].split(",") if b)
        names = [n for n in data.decode("utf-16-le").split("\0") if n]
        if names and all(re.search(r"\\~nsu[^\\]*\.tmp(\\|$)", n, re.I) for n in names):
            continue
    print(line)
