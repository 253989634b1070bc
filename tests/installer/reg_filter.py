#!/usr/bin/env python3
"""Reads a reg.exe export (UTF-16) of a whole hive and prints it without what
Wine itself writes there while programs run, each named here:
- HKCU\\Software\\Wine and HKLM\\Software\\Wine: Wine's own settings and state;
- MountPoints2, ShellNoRoam, MUICache: the shell caches Wine's explorer
  refreshes on any start;
- HKCU\\Console: the defaults Wine's console host writes the first time a console
  program (pdltool) runs; Windows has the key in every profile;
- HKLM\\System\\CurrentControlSet\\Control\\Video: the display driver Wine's desktop
  process registers, under a new id, when it starts on a display; with it (seen
  in 64-bit prefixes, where that start can fall between two snapshots) the
  display adapter's device: HKLM\\Hardware\\DEVICEMAP\\VIDEO, its class entry
  (display adapters, {4D36E968-...}), its device node (Enum\\PCI\\VEN_0000 and
  Enum\\DISPLAY) and the display adapter, display device and monitor interfaces
  under DeviceClasses;
- HKLM\\System\\CurrentControlSet\\Control\\ServiceCurrent: the count Wine's service
  manager raises each time it starts (on a loaded machine it may start again
  between the two snapshots), as Windows does at each boot.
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
    r"|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video(\\|\])"
    r"|^\[HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO(\\|\])"
    r"|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\"
    r"\{4D36E968-E325-11CE-BFC1-08002BE10318\}(\\|\])"
    r"|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\(PCI\\VEN_0000&DEV_0000|DISPLAY)"
    r"(\\|&|\])"
    r"|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\DeviceClasses\\\{"
    r"(1CA05180-A699-450A-9A0C-DE4FBE3DDD89|5B45201D-F2F2-4F3B-85BB-30FF1F953599"
    r"|E6F07B5F-EE97-4A90-B076-33F57BF4EAA7)\}(\\|\])"
    r"|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent\]",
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
