#!/usr/bin/env bash
# Starts the desktop host and then the panel under Wine, waits for the frame on
# the Xvfb display and keeps a screenshot of it in the build tree.
#   panel_screenshot.sh DESKTOP_HOST PANEL OUTPUT.png [VERSION]  (default winxp)
set -u
host="$1" panel="$2" out="$3" version="${4:-winxp}"
run="${PDL_SOURCE_DIR:?}/tests/wine/wine-run.sh"
root="${PDL_WINE_ROOT:?}"
[ -f "$root/display" ] || { echo "no Xvfb display" >&2; exit 1; }
display=":$(cat "$root/display")"
mkdir -p "$(dirname "$out")"
rm -f "$out"

"$run" --prefix "panel_screenshot_$version" --version "$version" -- "$host" --timeout 60000 &

# Ending the prefix's server ends the host and the panel with it.
cleanup() {
  WINEPREFIX="$root/p/panel_screenshot_$version" wineserver -k >/dev/null 2>&1
  wait 2>/dev/null
}
trap cleanup EXIT

# The panel closes at once without the desktop's list view: wait for the host.
for _ in $(seq 1 100); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Program Manager"' && break
  sleep 0.1
done
"$run" --prefix "panel_screenshot_$version" --version "$version" -- "$panel" &
panelpid=$!
found=""
for _ in $(seq 1 150); do
  if DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Pictora Deskline"'; then
    found=1
    break
  fi
  kill -0 "$panelpid" 2>/dev/null || break # the panel ended: it found no desktop
  sleep 0.1
done
[ -n "$found" ] || { echo "the panel's frame did not appear" >&2; exit 1; }
sleep 1 # let the pages paint
kill -0 "$panelpid" 2>/dev/null || { echo "the panel ended before the picture" >&2; exit 1; }
DISPLAY="$display" import -window root "$out" || exit 1
colors=$(convert "$out" -format %k info: 2>/dev/null || echo 0)
echo "screenshot $out ($colors colors)"
[ "${colors:-0}" -gt 8 ] || { echo "the screenshot shows no frame" >&2; exit 1; }
