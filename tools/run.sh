#!/usr/bin/env bash
# Builds what the run needs and runs the product under Wine, as it is installed
# (build/win32/dist/bin: the shipped modules, the help file and the samples).
#   tools/run.sh [PANEL ARGS]          the control panel, after the stand-in desktop;
#                                      ARGS are its command line word for word (-ani, -rc)
#   tools/run.sh --appearance PATH     the Appearance dialog for PATH, a Unix or a
#                                      Windows path (spaces allowed), as the context
#                                      menu's "Appearance" opens it
#   tools/run.sh --classify [OBJECT]   what the product makes of OBJECT (a path, or a
#                                      special folder such as
#                                      ::{645FF040-5081-101B-9F08-00AA002F954E})
# With $DISPLAY set the windows open on that display, to be used with the mouse;
# without one, or with PDL_PRIVATE_DISPLAY=1, on a private Xvfb display, with a
# screenshot in build/win32/artifacts. Each run has a Wine prefix of its own, which
# goes when it ends, so that runs side by side do not meet.
# PDL_WINDOWS_VERSION picks the Windows version that Wine reports (default winxp);
# PDL_JOBS the number of build jobs (default: the cores that free memory allows).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build/win32"
mkdir -p "$top/build"

mode=panel
case "${1:-}" in
  --classify) mode=classify ;;
  --appearance)
    mode=appearance
    if [ $# -ne 2 ] || [ -z "$2" ]; then
      echo "usage: tools/run.sh --appearance PATH" >&2
      exit 2
    fi
    ;;
esac

[ -n "${PDL_RUN_BUILT:-}" ] || "$top/tools/setup.sh"

log="$top/build/run-build.$$.log"
# Long steps say what they do; a failure shows the tool's own messages.
step() {
  local what="$1"
  shift
  echo "run: $what..." >&2
  if ! "$@" >"$log" 2>&1; then
    echo "run: $what failed:" >&2
    grep -E -B2 -A6 'error|Error|FAILED|fatal|Killed' "$log" | head -80 >&2 || tail -40 "$log" >&2
    if grep -qE 'Killed signal|signal 9|out of memory|virtual memory exhausted' "$log"; then
      echo "run: the compiler was killed, most likely for lack of memory: run again with" \
        "fewer jobs, e.g. PDL_JOBS=$(((jobs + 1) / 2)) tools/run.sh" >&2
    fi
    echo "run: the whole output is in $log" >&2
    exit 1
  fi
  rm -f "$log"
}
jobs="$("$top/tools/jobs.sh")"
case "$mode" in
  classify) targets=(pdltool) ;;
  appearance) targets=(pdl_stage pdl_exact_start) ;;
  *) targets=(pdl_stage pdl_desktop_host pdl_exact_start) ;;
esac
# PDL_RUN_BUILT=1: run what is built, building nothing (the tests of this script).
[ -n "${PDL_RUN_BUILT:-}" ] || (
  # One build at a time in the tree; a second run waits for it.
  flock 9
  step "configuring the Windows build (build/win32)" \
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake"
  step "building what the run needs with $jobs jobs (PDL_JOBS sets another number; a first build takes a few minutes)" \
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
) 9>"$top/build/run-build.lock"

version="${PDL_WINDOWS_VERSION:-winxp}"
export PDL_WINE_ROOT="$build/wine-run" # no "display" file: Wine keeps $DISPLAY
export PDL_WINE_RUN_QUIET=1            # the programs' own output only
name="run-$$"
run=("$top/tests/wine/wine-run.sh" --prefix "$name" --version "$version" --)
[ -f "$PDL_WINE_ROOT/template/.ready" ] || echo "run: making the Wine prefix (once, about a minute)..." >&2
xvfb=""
private=""
cleanup() {
  # Ending the prefix's server ends the stand-in desktop and the panel with it.
  WINEPREFIX="$PDL_WINE_ROOT/p/$name" wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$PDL_WINE_ROOT/p/$name" "$PDL_WINE_ROOT/p/$name.lock"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ "$mode" = classify ]; then
  unset DISPLAY # no window is shown
elif [ -n "${DISPLAY:-}" ] && [ -z "${PDL_PRIVATE_DISPLAY:-}" ]; then
  private=""
else
  private=1
  . "$top/tests/wine/xvfb.sh"
  start_xvfb || { xvfb=$xvfb_pid; echo "run: Xvfb did not start" >&2; exit 1; }
  xvfb=$xvfb_pid
fi

# A Unix path as Wine names it: the Unix root is drive Z: in every prefix. Other
# names (C:\..., ::{CLSID}) stay as they are; a relative name is a Unix path
# when it is there.
windows_path() {
  case "$1" in
    /* | ./* | ../*) ;;
    *\\* | [A-Za-z]:* | ::*) printf '%s\n' "$1" && return ;;
    *) [ -e "$1" ] || { printf '%s\n' "$1" && return; } ;;
  esac
  printf 'Z:%s\n' "$(realpath -ms -- "$1" | tr / '\\')"
}

if [ "$mode" = classify ]; then
  "${run[@]}" "$build/tools/pdltool/pdltool.exe" classify \
    "$(windows_path "${2:-C:\\windows\\notepad.exe}")"
  exit
fi

# Windows of a title on the display: another run's count too, so each run waits
# for one more than there were.
windows() { xwininfo -root -tree 2>/dev/null | grep -c -- "$1" || true; }
# Waits until there is one more window of the title than `before`, or the program
# with process id $3 ends; false then.
wait_window() {
  local title="$1" before="$2" program="$3"
  for _ in $(seq 1 1200); do
    [ "$(windows "$title")" -gt "$before" ] && return 0
    kill -0 "$program" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
panel="$build/dist/bin/PDLPanel.exe"
panel_windows="$(windows_path "$panel")"
# The panel's command line exactly as given: Wine would escape its quotes.
start_panel() {
  PDL_COMMAND_LINE="\"$panel_windows\"${1:+ $1}" \
    "${run[@]}" "$build/tests/fixtures/exact_start/pdl_exact_start.exe" &
  started=$!
}
screenshot() {
  local shot="$build/artifacts/$1"
  mkdir -p "$(dirname "$shot")"
  # Kept once two pictures in a row are the same: what was mapped has painted.
  local previous="" now end=$((SECONDS + 120))
  while [ $SECONDS -lt $end ]; do
    import -window root "$shot" 2>/dev/null || { sleep 0.2; continue; }
    now=$(convert "$shot" -format '%#' info: 2>/dev/null)
    [ -n "$now" ] && [ "$now" = "$previous" ] && break
    previous="$now"
    sleep 0.2
  done
  echo "$2 running on display $DISPLAY; screenshot: $shot"
}

if [ "$mode" = appearance ]; then
  object="$(windows_path "$2")"
  echo "run: opening the Appearance dialog for $object on display $DISPLAY..." >&2
  before="$(windows ' Appearance"')"
  start_panel "-cm -obj:\"$object\""
  if ! wait_window ' Appearance"' "$before" "$started"; then
    echo "run: no Appearance dialog for $object: is it there, and is Appearance offered" \
      "for it? (tools/run.sh --classify '$2' tells)" >&2
    exit 1
  fi
  if [ -n "$private" ]; then
    screenshot run_appearance.png "Appearance dialog"
  else
    echo "Appearance dialog running on your display $DISPLAY"
  fi
  echo "Ctrl-C ends it."
  wait "$started" || true
  exit 0
fi

# Wine has no desktop window chain; the panel closes at start without one, so the
# test harness's desktop host stands in for the shell's desktop first.
echo "run: starting the stand-in desktop and the panel on display $DISPLAY..." >&2
before="$(windows '"Program Manager"')"
"${run[@]}" "$build/tests/fixtures/desktop_host/pdl_desktop_host.exe" --timeout 86400000 >/dev/null &
wait_window '"Program Manager"' "$before" $! || { echo "run: the stand-in desktop did not start" >&2; exit 1; }
before="$(windows '"Pictora Deskline"')"
start_panel "$*"
if ! wait_window '"Pictora Deskline"' "$before" "$started"; then
  wait "$started" || true
  exit 0 # the panel ended at once, as "-rc" does
fi
if [ -n "$private" ]; then
  screenshot run_panel.png panel
else
  echo "panel running on your display $DISPLAY"
fi
echo "Ctrl-C ends it."
wait "$started" || true
