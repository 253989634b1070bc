#!/usr/bin/env bash
# Runs the Windows pdltool.exe under Wine in a prefix that is kept between runs,
# so that scripted changes (set, restore) can be tried and looked at again:
#   tools/pdltool.sh show 'C:\windows\notepad.exe'
#   tools/pdltool.sh set .txt 'C:\windows\system32\shell32.dll,-4'
#   PDL_PDLTOOL_PREFIX=DIR   another prefix (default build/win32/wine-kept/pdltool)
#   PDL_WINDOWS_VERSION=V    win98, win2k, winxp (default) or vista, for a new prefix
#   tools/pdltool.sh --reset throws the kept prefix away
# Paths are Windows paths inside the prefix; the Unix file system is drive Z:.
# It builds nothing: run tools/run.sh or tools/test.sh first.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${PDL_BUILD_DIR:-$top/build/win32}" # the Windows build tree
tool="$build/tools/pdltool/pdltool.exe"
prefix="${PDL_PDLTOOL_PREFIX:-$build/wine-kept/pdltool}"
if [ "${1:-}" = "--reset" ]; then
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
  echo "pdltool.sh: $prefix removed" >&2
  exit 0
fi
if [ ! -f "$tool" ]; then
  echo "pdltool.sh: $tool is not built: run tools/run.sh or tools/test.sh first" >&2
  exit 2
fi
if [ ! -f "$prefix/.ready" ]; then
  echo "pdltool.sh: making the kept prefix $prefix (once)..." >&2
  root="$build/wine"
  "$top/tests/wine/wine-template.sh" "$root" || exit 2
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  "$top/tests/wine/wine-clone.sh" "$root/template" "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add 'HKCU\Software\Wine' /v Version \
    /d "${PDL_WINDOWS_VERSION:-winxp}" /f >/dev/null 2>&1 </dev/null
  touch "$prefix/.ready"
fi
# No window is shown: the tool works on the registry and files only.
export WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY
exec wine "$tool" "$@"
