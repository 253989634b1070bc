#!/usr/bin/env bash
# Screenshots of the list and Advanced pages under one Windows version: starts the
# desktop host and the panel, selects each tab and keeps a picture of the screen.
#   panel_pages_screenshot.sh VERSION DESKTOP_HOST PANEL SELECT_TAB OUTPUT_DIR
set -u
version="$1" host="$2" panel="$3" select="$4" out="$5"
. "$(dirname "$0")/panel_session.sh"
prefix="panel_pages_${version}"
mkdir -p "$out"
start_panel_session "$prefix" "$version" "$host" "$panel" 600000 || exit 1
# Tab positions: XP has no Start Menu tab.
# "close" cancels the dialog the entry before opened.
if [ "$version" = vista ]; then
  tabs="0:view 2:desktop" # the tabs whose pages differ on Vista
elif [ "$version" = winxp ]; then
  tabs="0:view 0:icon_overlays:213 close 1:font 2:desktop 3:system_icons 4:cursor 5:advanced 2:desktop_animation:243"
else
  tabs="0:view 0:icon_overlays:213 close 0:icon_depth:211 close 1:font 2:desktop 3:start_menu 4:system_icons 5:cursor 6:advanced 2:desktop_animation:243"
fi
status=0
for entry in $tabs; do
  # POSITION:NAME[:BUTTON]; a button opens the page's dialog (last: it stays open).
  if [ "$entry" = close ]; then
    "$run" --prefix "$prefix" --version "$version" -- "$select" close ||
      { echo "the dialog could not be closed" >&2; status=1; }
    continue
  fi
  position="${entry%%:*}" name="${entry#*:}" button=""
  case "$name" in *:*) button="${name#*:}" name="${name%%:*}" ;; esac
  file="$out/panel_${name}_${version}.png"
  rm -f "$file"
  if ! "$run" --prefix "$prefix" --version "$version" -- "$select" "$position" $button; then
    echo "tab $position ($name) could not be selected" >&2
    status=1
    continue
  fi
  take_shot "$file" || status=1
done
exit $status
