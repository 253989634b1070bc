#!/usr/bin/env bash
# Makes the harness's template prefix once: 32-bit (or 64-bit with WoW64 when
# PDL_WINE_ARCH=win64), quiet, no links into the real home folder, windows
# unmanaged so that hiding one does not stall under Xvfb.
set -u
root="$1"
arch="${PDL_WINE_ARCH:-win32}"
template="$root/template"
[ "$arch" = win64 ] && template="$root/template64"
[ -f "$template/.ready" ] && exit 0
mkdir -p "$root"
exec 9>"$root/template.lock"
flock 9
[ -f "$template/.ready" ] && exit 0
rm -rf "$template"
export WINEPREFIX="$template" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if ! wineboot -i >/dev/null 2>&1; then
  echo "wine-template: wineboot failed for $template" >&2
  exit 1
fi
wineserver -w
# Wine links the user's folders to the Unix home; tests must never write there.
find "$template/drive_c/users" -type l | while read -r link; do
  rm -f "$link"
  mkdir -p "$link"
done
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1
wineserver -k
wineserver -w
touch "$template/.ready"
