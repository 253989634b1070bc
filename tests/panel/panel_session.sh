#!/usr/bin/env bash
# Sourced by the panel's screenshot scripts: the desktop host and the panel under
# Wine on the Xvfb display, and pictures of the display.
#   start_panel_session PREFIX VERSION DESKTOP_HOST PANEL HOST_TIMEOUT_MS
#   take_shot FILE.png
# start_panel_session sets $display and $panelpid; the prefix's server is ended
# when the calling script exits.
run="${PDL_SOURCE_DIR:?}/tests/wine/wine-run.sh"
. "${PDL_SOURCE_DIR:?}/tests/wine/screen.sh"
root="${PDL_WINE_ROOT:?}"

start_panel_session() {
  local prefix="$1" version="$2" host="$3" panel="$4" timeout="$5"
  [ -f "$root/display" ] || { echo "no Xvfb display" >&2; return 1; }
  display=":$(cat "$root/display")"
  session_prefix="$prefix"
  # Ending the prefix's server ends the host and the panel with it.
  trap 'WINEPREFIX="$root/p/$session_prefix" wineserver -k >/dev/null 2>&1; wait 2>/dev/null' EXIT
  "$run" --prefix "$prefix" --version "$version" -- "$host" --timeout "$timeout" &
  # The panel closes at once without the desktop's list view: wait for the host.
  wait_window '"Program Manager"' || { echo "the desktop host did not appear" >&2; return 1; }
  "$run" --prefix "$prefix" --version "$version" -- "$panel" &
  panelpid=$!
  local end=$((SECONDS + screen_bound_s))
  while [ $SECONDS -lt $end ]; do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Pictora Deskline"' && return 0
    kill -0 "$panelpid" 2>/dev/null || break # the panel ended: it found no desktop
    sleep 0.1
  done
  echo "the panel's frame did not appear" >&2
  return 1
}

# The screen once what it shows has painted.
take_shot() { stable_shot "$1"; }
