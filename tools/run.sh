#!/usr/bin/env bash
# Builds the Windows deliverables and runs the product under Wine.
#   tools/run.sh [PANEL ARGS]         the control panel, after the stand-in desktop
#   tools/run.sh --classify [OBJECT]  what the product makes of OBJECT (a path under
#                                     Wine or a special folder such as
#                                     ::{645FF040-5081-101B-9F08-00AA002F954E})
# With $DISPLAY set the panel opens on that display, to be used with the mouse
# (its prefixes live in build/win32/wine-user); without one, or with
# PDL_PRIVATE_DISPLAY=1, on the harness's private Xvfb display, with a screenshot.
# PDL_WINDOWS_VERSION picks the Windows version that Wine reports (default winxp).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build/win32"
log="$top/build/run-build.log"
mkdir -p "$top/build"

"$top/tools/setup.sh"

# Long steps say what they do; a failure shows the tool's own messages.
step() {
  local what="$1"
  shift
  echo "run: $what..." >&2
  if ! "$@" >"$log" 2>&1; then
    echo "run: $what failed:" >&2
    grep -E -B2 -A6 'error|Error|FAILED|fatal' "$log" | head -80 >&2 || tail -40 "$log" >&2
    echo "run: the whole output is in $log" >&2
    exit 1
  fi
}
step "configuring the Windows build (build/win32)" \
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake"
step "building the deliverables (a first build takes a few minutes)" \
  cmake --build "$build" -j "${PDL_JOBS:-$(nproc)}"

version="${PDL_WINDOWS_VERSION:-winxp}"
if [ -n "${DISPLAY:-}" ] && [ -z "${PDL_PRIVATE_DISPLAY:-}" ]; then
  own_display=1
  export PDL_WINE_ROOT="$build/wine-user" # no "display" file: Wine keeps $DISPLAY
  display="$DISPLAY"
else
  own_display=""
  export PDL_WINE_ROOT="$build/wine"
fi
export PDL_WINE_RUN_QUIET=1 # the programs' own output only
run=("$top/tests/wine/wine-run.sh" --prefix run --version "$version" --)
[ -f "$PDL_WINE_ROOT/template/.ready" ] || echo "run: making the Wine prefix (once, about a minute)..." >&2
if [ -z "$own_display" ]; then
  "$top/tests/wine/display.sh" start
  display=":$(cat "$PDL_WINE_ROOT/display")"
fi
cleanup() {
  # Ending the prefix's server ends the stand-in desktop and the panel with it.
  WINEPREFIX="$PDL_WINE_ROOT/p/run" wineserver -k >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  [ -n "$own_display" ] || "$top/tests/wine/display.sh" stop
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "${1:-}" = "--classify" ]; then
  "${run[@]}" "$build/tools/pdltool/pdltool.exe" classify "${2:-C:\\windows\\notepad.exe}"
  exit
fi

# Wine has no desktop window chain; the panel closes at start without one, so the
# test harness's desktop host stands in for the shell's desktop first.
echo "run: starting the stand-in desktop and the panel on display $display..." >&2
"${run[@]}" "$build/tests/fixtures/desktop_host/pdl_desktop_host.exe" --timeout 86400000 >/dev/null &
for _ in $(seq 1 300); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Program Manager"' && break
  sleep 0.1
done
"${run[@]}" "$build/panel/PDLPanel.exe" "$@" &
panel=$!
for _ in $(seq 1 300); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Pictora Deskline"' && break
  kill -0 "$panel" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$own_display" ]; then
  shot="$build/artifacts/run_panel.png"
  mkdir -p "$(dirname "$shot")"
  sleep 1
  DISPLAY="$display" import -window root "$shot" && echo "panel running on display $display; screenshot: $shot"
else
  echo "panel running on your display $display"
fi
echo "Ctrl-C ends it."
wait "$panel" || true
