#!/usr/bin/env bash
# Installs the setup silently into a private prefix, checks the installation
# with install_probe.exe, uninstalls silently and compares the whole registry
# (HKLM and HKCU) and the files of the prefix with what they were before the
# setup ran. In between, a context menu is built (PDLSys makes the user's key of
# the desktop's Internet Explorer item) and the installed pdltool changes the
# icons of a folder, a file type, a program and the Recycle Bin, and the
# uninstaller is told to give them back (/RESTORE).
#   install_roundtrip.sh VERSION SETUP.exe PROBE.exe [--previous CLSID] [--per-user] [--twice]
# --previous: programs have that icon handler before the setup runs, and must
# have it again after the uninstall. --per-user: the setup must install for the
# user alone (a setup built as a standard user's). --twice: the setup runs a
# second time over the first installation before anything else.
# In a 64-bit prefix (PDL_WINE_ARCH=win64) the 64-bit modules must be installed
# in the 64-bit program folder too, and PDL_PROBE64 (the probe's 64-bit build)
# checks them as the 64-bit shell meets them: the servers, the Appearance command
# and a program's custom icon from the 64-bit handler. The registry snapshots
# hold both views (the 32-bit one is HKLM\Software\Wow6432Node there).
# What is left out of the comparison is Wine's own bookkeeping (reg_filter.py).
set -u
version="$1" setup="$2" probe="$3"
shift 3
previous="" scope="" twice=""
while [ $# -gt 0 ]; do
  case "$1" in
    --previous) previous="$2"; shift 2 ;;
    --per-user) scope=per-user; shift ;;
    --twice) twice=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
name="installer_$version${scope:+_$scope}${twice:+_twice}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/prefix.sh"
. "$here/snapshot.sh"

w cmd /c exit 0 </dev/null >/dev/null 2>&1 # the session's prefix
if [ -n "$previous" ]; then
  w reg add 'HKLM\Software\Classes\exefile\shellex\IconHandler' /ve /d "$previous" /f \
    </dev/null >/dev/null 2>&1 || { echo "could not set the previous icon handler" >&2; exit 1; }
fi
# The objects whose icons change, made before the first snapshot.
mkdir -p "$prefix/drive_c/pdlj/Plain"
printf 'x' >"$prefix/drive_c/pdlj/letter.pdlj"
cp "$prefix/drive_c/windows/notepad.exe" "$prefix/drive_c/pdlj/tool.exe"
w reg add 'HKCR\.pdlj' /ve /d pdljfile /f </dev/null >/dev/null 2>&1
w reg add 'HKCR\pdljfile\DefaultIcon' /ve /d 'C:\windows\notepad.exe,0' /f </dev/null >/dev/null 2>&1
w reg query 'HKCR\.exe' /ve </dev/null >/dev/null 2>&1 ||
  w reg add 'HKCR\.exe' /ve /d exefile /f </dev/null >/dev/null 2>&1
# Desktop support on, as the panel's Desktop page leaves it: the tray program
# runs only then (a user's setting, which the uninstall keeps).
w reg add 'HKCU\Software\Quillory\Pictora\Deskline\Desktop' /v Desktop /t REG_BINARY /d 01000000 /f \
  </dev/null >/dev/null 2>&1
snapshot before

w "$setup" /S </dev/null || { echo "setup failed" >&2; exit 1; }
if [ -n "$twice" ]; then
  w "$setup" /S </dev/null || { echo "the second setup failed" >&2; exit 1; }
fi
folder=""
probeargs=()
drive="$prefix/drive_c"
if [ "$scope" = per-user ]; then
  # LOCALAPPDATA: Wine names it as Vista does, XP as itself.
  candidates=("$drive"/users/*/"AppData/Local/Pictora Deskline"
    "$drive"/users/*/"Local Settings/Application Data/Pictora Deskline")
  probeargs=(--per-user)
else
  # On 64-bit Windows the 32-bit setup installs under "Program Files (x86)".
  candidates=("$drive/Program Files (x86)/Pictora Deskline" "$drive/Program Files/Pictora Deskline")
fi
for dir in "${candidates[@]}"; do
  [ -f "$dir/PDLSys.dll" ] && folder="${dir#"$drive"/}" && break
done
[ -n "$folder" ] || { echo "no installation folder among: ${candidates[*]}" >&2; exit 1; }
winfolder="C:\\$(echo "$folder" | tr / '\\')"
w "$probe" "$winfolder" "${probeargs[@]}" </dev/null || { echo "the installation does not resolve" >&2; exit 1; }
w "$probe" --menu "$winfolder" </dev/null || { echo "the installed PDLSys built no menu" >&2; exit 1; }
wide=""
if [ "${PDL_WINE_ARCH:-win32}" = win64 ] && [ "$scope" != per-user ]; then
  wide="$drive/Program Files/Pictora Deskline"
  [ "$folder" != "Program Files/Pictora Deskline" ] || { echo "the 32-bit modules took the 64-bit folder" >&2; exit 1; }
  [ -f "$wide/PDLSys.dll" ] || { echo "no 64-bit modules in the 64-bit program folder" >&2; exit 1; }
  w "${PDL_PROBE64:?the 64-bit probe}" "$winfolder" --modules 'C:\Program Files\Pictora Deskline' \
    </dev/null || { echo "the 64-bit installation does not resolve for 64-bit callers" >&2; exit 1; }
fi
snapshot installed
if cmp -s "$work/before.reg" "$work/installed.reg"; then
  echo "the setup changed no registry value" >&2
  exit 1
fi

for object in 'C:\pdlj\Plain' 'C:\pdlj\letter.pdlj' 'C:\pdlj\tool.exe' \
  '::{645FF040-5081-101B-9F08-00AA002F954E}'; do
  w "$prefix/drive_c/$folder/pdltool.exe" set "$object" 'C:\windows\system32\shell32.dll,5' \
    </dev/null >/dev/null || { echo "pdltool set $object failed" >&2; exit 1; }
done
if [ -n "$wide" ]; then
  w "$PDL_PROBE64" --icon-of 'C:\pdlj\tool.exe' </dev/null ||
    { echo "the 64-bit icon handler does not serve the program's new icon" >&2; exit 1; }
fi
w "$prefix/drive_c/$folder/pdltool.exe" history </dev/null >"$work/history.txt" 2>/dev/null
[ "$(grep -c . "$work/history.txt")" = 4 ] || { echo "the journal does not hold the 4 changes:" >&2; cat "$work/history.txt" >&2; exit 1; }

# The tray program runs, as after an interactive setup: the uninstaller stops it
# (a running PDLMgr.exe could not be deleted).
w "$prefix/drive_c/$folder/PDLMgr.exe" </dev/null >/dev/null 2>&1 &
mgr=$!
w "$probe" --wait-window PDLTrayClass </dev/null || { echo "PDLMgr did not start" >&2; exit 1; }
# The desktop's list view (the test host's, which counts what it gets): the
# uninstaller tells the desktop component there to unload.
w "${PDL_BINARY_DIR:?}/tests/fixtures/desktop_host/pdl_desktop_host.exe" --record --timeout 600000 \
  </dev/null >/dev/null 2>&1 &
host=$!
w "$probe" --wait-window Progman </dev/null || { echo "the desktop host did not start" >&2; exit 1; }

# The uninstaller runs a copy of itself from the temporary folder and returns at
# once: wait until that copy has removed the installation folder.
w "$prefix/drive_c/$folder/uninstall.exe" /S /RESTORE </dev/null
# Every wait here is on a condition; its bound (two minutes) only means "hung".
for _ in $(seq 1 1200); do
  [ -d "$prefix/drive_c/$folder" ] || break
  sleep 0.1
done
[ -d "$prefix/drive_c/$folder" ] && { echo "the uninstaller left $folder" >&2; ls -la "$prefix/drive_c/$folder" >&2; exit 1; }
[ -n "$wide" ] && [ -d "$wide" ] && { echo "the uninstaller left the 64-bit folder" >&2; ls -la "$wide" >&2; exit 1; }
for _ in $(seq 1 1200); do
  kill -0 "$mgr" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$mgr" 2>/dev/null && { echo "the uninstaller left PDLMgr running" >&2; exit 1; }
unloaded=0
w "$probe" --received pdl_UNLOADSUPPORT </dev/null || unloaded=1
w "$probe" --close Progman </dev/null >/dev/null
for _ in $(seq 1 1200); do
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
[ $unloaded = 0 ] || { echo "the uninstaller did not tell the desktop component to unload" >&2; exit 1; }
# The copy may still be ending; its own file goes last.
for _ in $(seq 1 1200); do
  WINEPREFIX="$prefix" wine tasklist 2>/dev/null | grep -qi '^Au_' || break
  sleep 0.1
done
snapshot after

compare_snapshots before after || exit 1
echo "install and uninstall leave the prefix as it was"
