#!/usr/bin/env bash
# Runs one Windows program under Wine in a private 32-bit prefix of the build tree
# (64-bit, with 32-bit programs beside under WoW64, when PDL_WINE_ARCH=win64).
#   wine-run.sh --prefix NAME --version win98|win2k|winxp|vista|win7|winxp64 [--once] -- PROGRAM [ARGS...]
# Each prefix keeps a persistent wineserver for the programs of one session (one
# ctest run; display.sh stop ends every server). A session starts from a fresh
# clone of the version's template, so no registry key or file of an earlier run
# is seen; programs started while the session's server runs share its state.
# --once: the program is the whole session (a ctest entry of one test program):
# when it ends, so do the prefix's server and Wine's helper processes, and a
# prefix that passed is removed. Left to the persistence timeout, a hundred
# sessions' helpers (about 50 MB each) stayed alive at once in one test run.
set -u
root="${PDL_WINE_ROOT:?PDL_WINE_ROOT must name the harness folder}"
name="" version="winxp" once=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) name="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --once) once=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ -n "$name" ] || { echo "wine-run: --prefix is required" >&2; exit 2; }
[ $# -gt 0 ] || { echo "wine-run: no program" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
arch="${PDL_WINE_ARCH:-win32}"
case "$arch" in
  win32 | win64) ;;
  *) echo "wine-run: PDL_WINE_ARCH is win32 or win64, not $arch" >&2; exit 2 ;;
esac
export WINEARCH="$arch" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$root/p"

"$here/wine-template.sh" "$root" || exit 2

# The display is set before the prefix's first process: Wine's desktop process,
# started with the first program of a server, keeps the display it found then.
[ -f "$root/display" ] && export DISPLAY=":$(cat "$root/display")"

prefix="$root/p/$name"
template="$root/template" vroot="$root/v"
[ "$arch" = win64 ] && template="$root/template64" vroot="$root/v64"
vtemplate="$vroot/$version"

# The template with the Windows version set, made once per version (".ready2":
# templates made before the dialog font was set are made again).
if [ ! -f "$vtemplate/.ready2" ]; then
  mkdir -p "$vroot"
  exec 7>"$vroot/$version.lock"
  flock 7
  if [ ! -f "$vtemplate/.ready2" ]; then
    rm -rf "$vtemplate" "$vtemplate.tmp"
    "$here/wine-clone.sh" "$template" "$vtemplate.tmp" || exit 2
    (
      export WINEPREFIX="$vtemplate.tmp"
      unset DISPLAY
      exec 7>&-
      wine reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null 2>&1 </dev/null
      # Windows 9x and 2000 draw "MS Shell Dlg" dialogs in MS Sans Serif, narrower
      # than the Tahoma Wine takes: the seven-tab frame fits its strip only so.
      case "$version" in
        win95 | win98 | winme | win2k)
          wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
            /v "MS Shell Dlg" /d "MS Sans Serif" /f >/dev/null 2>&1 </dev/null ;;
      esac
      wineserver -k >/dev/null 2>&1
      wineserver -w
    )
    mv "$vtemplate.tmp" "$vtemplate" && touch "$vtemplate/.ready" "$vtemplate/.ready2"
  fi
  exec 7>&-
fi

exec 8>"$root/p/$name.lock"
flock 8
fresh=1
if [ -f "$prefix/.ready" ]; then
  # Starting the server succeeds only when none runs: a new session, whose prefix
  # is made anew. Otherwise the running session's programs share the prefix.
  if WINEPREFIX="$prefix" wineserver -p120 >/dev/null 2>&1 8>&-; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w 8>&-
  else
    fresh=0
  fi
fi
if [ "$fresh" = 1 ]; then
  rm -rf "$prefix"
  "$here/wine-clone.sh" "$vtemplate" "$prefix" || exit 2
  # Wine's own fonts (fonts-wine): Marlett draws caption buttons and check marks,
  # Tahoma and MS Sans Serif give dialogs the metrics Windows has. Older templates
  # were made without them.
  fonts="$prefix/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/tahoma.ttf" ]; then
    mkdir -p "$fonts" && cp -n /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null
  fi
  touch "$prefix/.ready"
  # The server must not inherit the lock, or it would hold it for its whole life.
  WINEPREFIX="$prefix" wineserver -p120 >/dev/null 2>&1 8>&-
fi
exec 8>&-

export WINEPREFIX="$prefix"
# Persistent server: survives between the programs of one run, ends by itself afterwards.
wineserver -p120 >/dev/null 2>&1 || true
# Wine's helper processes (services, the desktop window process) inherit the
# program's output and live as long as the server; were that output ctest's pipe,
# ctest would wait for the server to end. So the output goes through a file.
out="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
# Said first, on standard error (callers read the program's output): a run that
# ctest cuts off at its time limit prints nothing after this, and the file then
# keeps what the program had written.
[ "${PDL_WINE_RUN_QUIET:-0}" = 1 ] || echo "wine-run: output in $out until the program ends" >&2

# PDL_OWN_DISPLAY=1: a display of its own, for programs that need window activation
# (popup menus close when another test's window takes the focus of a shared display).
own_display=""
if [ "${PDL_OWN_DISPLAY:-0}" = 1 ]; then
  . "$here/xvfb.sh"
  start_xvfb || echo "wine-run: private Xvfb did not start" >&2
  own_display=$xvfb_pid
  # The prefix's desktop process must belong to this display: start a new session.
  wineserver -k >/dev/null 2>&1
  wineserver -w
  wineserver -p120 >/dev/null 2>&1 || true
fi

wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
# Wine's own loader process can die of SIGSEGV while a program exits, after the
# program has reported its result (seen once in a few thousand loaded runs). A
# test program whose own report says every test passed, with no exception of its
# own, is taken at its word; anything else stays a failure.
if [ "$rc" = 139 ] && grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out" &&
  ! grep -q 'Unhandled' "$out"; then
  echo "wine-run: wine ended on signal 11 after the program reported success; taken as passed" >&2
  rc=0
fi
rm -f "$out"
if [ -n "$own_display" ] || [ "$once" = 1 ]; then
  wineserver -k >/dev/null 2>&1
  [ -n "$own_display" ] && kill "$own_display" 2>/dev/null
fi
if [ "$once" = 1 ] && [ "$rc" = 0 ]; then
  # Its space back (about 60 MB), out of the run's way; a failed one stays to be looked at.
  wineserver -w
  old="$root/p/.gone.$name.$$"
  mv "$prefix" "$old" 2>/dev/null && (setsid rm -rf "$old" >/dev/null 2>&1 </dev/null &)
fi
exit $rc
