#!/usr/bin/env bash
# Sourced by the panel's screenshot scripts: the desktop host and the panel under
# Wine on the Xvfb display, and pictures of the display.
#   start_panel_session PREFIX VERSION DESKTOP_HOST PANEL HOST_TIMEOUT_MS
#   take_shot FILE.png
# start_panel_session sets $display and $panelpid; the prefix's server is ended
# when the calling script exits.
run="${PDL_SOURCE_DIR:?}/tests/wine/wine-run.sh"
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
  for _ in $(seq 1 100); do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Program Manager"' && break
    sleep 0.1
  done
  "$run" --prefix "$prefix" --version "$version" -- "$panel" &
  panelpid=$!
  for _ in $(seq 1 150); do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Pictora Deskline"' && return 0
    kill -0 "$panelpid" 2>/dev/null || break # the panel ended: it found no desktop
    sleep 0.1
  done
  echo "the panel's frame did not appear" >&2
  return 1
}

take_shot() {
  local file="$1" colors
  rm -f "$file"
  DISPLAY="$display" import -window root "$file" || return 1
  colors=$(convert "$file" -format %k info: 2>/dev/null || echo 0)
  echo "screenshot $file ($colors colors)"
  [ "${colors:-0}" -gt 8 ] || { echo "$file shows no window" >&2; return 1; }
}
