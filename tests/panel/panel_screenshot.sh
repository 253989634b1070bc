#!/usr/bin/env bash
# Starts the desktop host and then the panel under Wine, waits for the frame on
# the Xvfb display and keeps a screenshot of it in the build tree.
#   panel_screenshot.sh DESKTOP_HOST PANEL OUTPUT.png [VERSION]  (default winxp)
set -u
host="$1" panel="$2" out="$3" version="${4:-winxp}"
. "$(dirname "$0")/panel_session.sh"
mkdir -p "$(dirname "$out")"
rm -f "$out"
start_panel_session "panel_screenshot_$version" "$version" "$host" "$panel" 600000 || exit 1
kill -0 "$panelpid" 2>/dev/null || { echo "the panel ended before the picture" >&2; exit 1; }
take_shot "$out"
