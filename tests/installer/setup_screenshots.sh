#!/usr/bin/env bash
# The setup's pages as a user goes through them, and the uninstaller's restore
# question, kept as screenshots: the first page and the last one, which names the
# product and version, says where the Appearance command is and, left checked,
# opens the control panel on Finish.
#   setup_screenshots.sh SETUP.exe OUT_FOLDER PROBE.exe
set -u
setup="$1" out="$2" probe="$3"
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

title="Pictora Deskline 6.10.8 Setup"
p() { w "$probe" "$@" </dev/null; }
# The panel that the last page opens needs the desktop chain the shell has.
w "${PDL_BINARY_DIR:?}/tests/fixtures/desktop_host/pdl_desktop_host.exe" --timeout 120000 \
  </dev/null >/dev/null 2>&1 &
p --wait-window Progman || exit 1
w "$setup" </dev/null >/dev/null 2>&1 &
shot "\"$title" setup_directory_page.png || exit 1
p --wait-text "$title" "Pictora Deskline 6.10.8 in the following folder" || exit 1
p --click "$title" "&Install" || exit 1
p --wait-text "$title" "Pictora Deskline 6.10.8 is installed." || exit 1
p --wait-text "$title" "right-click it and choose Appearance" || exit 1
stable_shot "$out/setup_finish_page.png" || exit 1
p --click "$title" "&Open the Pictora Deskline control panel now" || exit 1 # off
p --click "$title" "&Open the Pictora Deskline control panel now" || exit 1 # on again
p --click "$title" "&Finish" || exit 1
p --wait-window VivUroroFrame || { echo "Finish did not open the control panel" >&2; exit 1; }
echo "ok   Finish opened the control panel"
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
wait 2>/dev/null

# Installed silently, then the uninstaller asks whether to give icons back.
w "$setup" /S </dev/null >/dev/null 2>&1 || { echo "setup failed" >&2; exit 1; }
w "$prefix/drive_c/Program Files/Pictora Deskline/uninstall.exe" </dev/null >/dev/null 2>&1 &
shot '"Pictora Deskline Uninstall' uninstall_restore_question.png || exit 1
exit 0
