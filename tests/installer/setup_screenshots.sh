#!/usr/bin/env bash
# Screenshots of the setup's first page and of the uninstaller's restore question,
# kept as build artifacts.
#   setup_screenshots.sh SETUP.exe OUT_FOLDER
set -u
setup="$1" out="$2"
run="${PDL_SOURCE_DIR:?}/tests/wine/wine-run.sh"
. "${PDL_SOURCE_DIR:?}/tests/wine/screen.sh"
root="${PDL_WINE_ROOT:?}"
[ -f "$root/display" ] || { echo "no Xvfb display" >&2; exit 1; }
display=":$(cat "$root/display")"
name="setup_screenshots"
prefix="$root/p/$name"
mkdir -p "$out"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  wait 2>/dev/null
}
trap cleanup EXIT
w() { "$run" --prefix "$name" --version winxp -- "$@"; }

# Waits for a top-level window whose title holds $1, then keeps the screen as $2
# once it has painted.
shot() {
  wait_window "$1" || { echo "no window \"$1\"" >&2; return 1; }
  stable_shot "$out/$2"
}

w "$setup" </dev/null >/dev/null 2>&1 &
shot '"Pictora Deskline Setup' setup_directory_page.png || exit 1
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
wait 2>/dev/null

# Installed silently, then the uninstaller asks whether to give icons back.
w "$setup" /S </dev/null >/dev/null 2>&1 || { echo "setup failed" >&2; exit 1; }
w "$prefix/drive_c/Program Files/Pictora Deskline/uninstall.exe" </dev/null >/dev/null 2>&1 &
shot '"Pictora Deskline Uninstall' uninstall_restore_question.png || exit 1
exit 0
