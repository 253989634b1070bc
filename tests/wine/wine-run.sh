#!/usr/bin/env bash
# Runs one Windows program under Wine in a private 32-bit prefix of the build tree.
#   wine-run.sh --prefix NAME --version win98|win2k|winxp|vista|win7 -- PROGRAM [ARGS...]
# Each prefix is cloned once from a template made on first use and keeps its own
# persistent wineserver, so later runs start in milliseconds.
set -u
root="${PDL_WINE_ROOT:?PDL_WINE_ROOT must name the harness folder}"
name="" version="winxp"
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) name="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ -n "$name" ] || { echo "wine-run: --prefix is required" >&2; exit 2; }
[ $# -gt 0 ] || { echo "wine-run: no program" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
export WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$root/p"

"$here/wine-template.sh" "$root" || exit 2

# The display is set before the prefix's first process: Wine's desktop process,
# started with the first program of a server, keeps the display it found then.
[ -f "$root/display" ] && export DISPLAY=":$(cat "$root/display")"

prefix="$root/p/$name"
if [ ! -f "$prefix/.ready" ]; then
  exec 8>"$root/p/$name.lock"
  flock 8
  if [ ! -f "$prefix/.ready" ]; then
    rm -rf "$prefix"
    "$here/wine-clone.sh" "$root/template" "$prefix" || exit 2
    WINEPREFIX="$prefix" wineserver -p120 >/dev/null 2>&1
    WINEPREFIX="$prefix" wine reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null 2>&1
    touch "$prefix/.ready"
  fi
  exec 8>&-
fi

export WINEPREFIX="$prefix"
# Persistent server: survives between the programs of one run, ends by itself afterwards.
wineserver -p120 >/dev/null 2>&1 || true
# Wine's helper processes (services, the desktop window process) inherit the
# program's output and live as long as the server; were that output ctest's pipe,
# ctest would wait for the server to end. So the output goes through a file.
out="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
