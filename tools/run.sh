#!/usr/bin/env bash
# Builds the Windows deliverables and runs the product under Wine and Xvfb.
#   tools/run.sh                      the control panel, after the stand-in desktop
#   tools/run.sh --classify [OBJECT]  what the product makes of OBJECT (a path under
#                                     Wine or a special folder such as
#                                     ::{645FF040-5081-101B-9F08-00AA002F954E})
# PDL_WINDOWS_VERSION picks the Windows version that Wine reports (default winxp).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh"
build="$top/build/win32"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
export PDL_WINE_ROOT="$build/wine"
version="${PDL_WINDOWS_VERSION:-winxp}"
run=("$top/tests/wine/wine-run.sh" --prefix run --version "$version" --)
"$top/tests/wine/display.sh" start
cleanup() {
  # Ending the prefix's server ends the stand-in desktop and the panel with it.
  WINEPREFIX="$PDL_WINE_ROOT/p/run" wineserver -k >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  "$top/tests/wine/display.sh" stop
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "${1:-}" = "--classify" ]; then
  "${run[@]}" "$build/tools/pdltool/pdltool.exe" classify "${2:-C:\\windows\\notepad.exe}"
  exit
fi

# Wine has no desktop window chain; the panel closes at start without one, so the
# test harness's desktop host stands in for the shell's desktop first.
display=":$(cat "$PDL_WINE_ROOT/display")"
"${run[@]}" "$build/tests/fixtures/desktop_host/pdl_desktop_host.exe" --timeout 86400000 >/dev/null &
for _ in $(seq 1 100); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Program Manager"' && break
  sleep 0.1
done
"${run[@]}" "$build/panel/PDLPanel.exe" "$@" &
panel=$!
for _ in $(seq 1 150); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Pictora Deskline"' && break
  sleep 0.1
done
shot="$build/artifacts/run_panel.png"
mkdir -p "$(dirname "$shot")"
sleep 1
DISPLAY="$display" import -window root "$shot" && echo "panel running on display $display; screenshot: $shot"
echo "Ctrl-C ends it."
wait "$panel" || true
