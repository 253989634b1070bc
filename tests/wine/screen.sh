#!/usr/bin/env bash
# Sourced by the scripts that keep pictures of the Xvfb display ($display set).
#   wait_window PATTERN   waits until a top-level window whose line in the window
#                         tree matches PATTERN (grep) is mapped
#   stable_shot FILE.png [GEOMETRY]
#                         keeps the screen (or the part GEOMETRY, WxH+X+Y) once it
#                         shows windows and two pictures in a row are the same
#                         (what was mapped has painted)
# Both wait on what the display shows; their bound only means "hung".
screen_bound_s=120

wait_window() {
  local end=$((SECONDS + screen_bound_s))
  while [ $SECONDS -lt $end ]; do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q "$1" && return 0
    sleep 0.1
  done
  return 1
}

stable_shot() {
  local file="$1" end=$((SECONDS + screen_bound_s)) previous="" now colors crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
  rm -f "$file"
  while [ $SECONDS -lt $end ]; do
    DISPLAY="$display" import -window root "${crop[@]}" "$file.tmp.png" 2>/dev/null || { sleep 0.2; continue; }
    now=$(convert "$file.tmp.png" -format '%k %#' info: 2>/dev/null || echo "0 -")
    colors=${now%% *}
    if [ "${colors:-0}" -gt 8 ] && [ "$now" = "$previous" ]; then
      mv "$file.tmp.png" "$file"
      echo "screenshot $file ($colors colors)"
      return 0
    fi
    previous="$now"
    sleep 0.2
  done
  rm -f "$file.tmp.png"
  echo "$file: the screen showed no window, or did not settle" >&2
  return 1
}
