#!/usr/bin/env bash
# A per-machine and a per-user installation side by side in one prefix (the
# setup as an administrator meets it, then as a standard user does): each has
# its own Run value, and at logon, when both start at once, one tray program
# keeps running and the other ends without a word. Then both are uninstalled
# and the prefix's registry and files are what they were.
#   install_side_by_side.sh VERSION SETUP.exe STANDARD_USER_SETUP.exe PROBE.exe
set -u
version="$1" setup="$2" usersetup="$3" probe="$4"
name="installer_side_by_side_$version"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/prefix.sh"
. "$here/snapshot.sh"

w cmd /c exit 0 </dev/null >/dev/null 2>&1 # the session's prefix
w reg add 'HKCU\Software\Quillory\Pictora\Deskline\Desktop' /v Desktop /t REG_BINARY /d 01000000 /f \
  </dev/null >/dev/null 2>&1
snapshot before
w "$setup" /S '/D=C:\PDLMachine' </dev/null || fail "the per-machine setup failed"
w "$usersetup" /S </dev/null || fail "the per-user setup failed"
# LOCALAPPDATA: Wine names it as Vista does, XP as itself.
user=""
for dir in "$drive"/users/*/"AppData/Local/Pictora Deskline" \
  "$drive"/users/*/"Local Settings/Application Data/Pictora Deskline"; do
  [ -f "$dir/PDLMgr.exe" ] && user="$dir" && break
done
[ -f "$drive/PDLMachine/PDLMgr.exe" ] && [ -n "$user" ] || fail "not both installed"

# Logon: every Run value of the machine and of the user, started at once.
runs=()
for hive in HKLM HKCU; do
  value="$(w reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" /v PDL </dev/null 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *PDL *REG_SZ *//p')"
  [ -n "$value" ] || fail "no Run value PDL in $hive"
  runs+=("$(echo "$value" | tr -d '"')")
done
[ "${runs[0]}" != "${runs[1]}" ] || fail "both Run values start ${runs[0]}"
pids=()
for program in "${runs[@]}"; do
  w "$program" </dev/null >/dev/null 2>&1 &
  pids+=($!)
done
w "$probe" --wait-window PDLTrayClass </dev/null >/dev/null || fail "no tray program started"
# One of the two ends by itself; a message box would keep it waiting.
alive=2
for _ in $(seq 1 1200); do # two minutes at most: a bound that means hung
  alive=0
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
  [ $alive -le 1 ] && break
  sleep 0.1
done
[ $alive = 1 ] || fail "$alive tray programs run after logon, not one"

# Both uninstall; their tray program ends. The per-machine one in place (its
# folder has no blank, as "_?=" needs), the per-user one from its copy, waited for
# until its folder is gone.
w "$user/uninstall.exe" /S </dev/null || fail "the per-user uninstall failed"
for _ in $(seq 1 1200); do # two minutes at most: a bound that means hung
  [ -d "$user" ] || break
  sleep 0.1
done
[ -d "$user" ] && fail "the per-user uninstaller left $user"
w 'C:\PDLMachine\uninstall.exe' /S '_?=C:\PDLMachine' </dev/null || fail "the per-machine uninstall failed"
for pid in "${pids[@]}"; do
  for _ in $(seq 1 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "a tray program still runs after both uninstalls"
done
# Run in place, an uninstaller leaves itself and its folder.
rm -f "$drive/PDLMachine/uninstall.exe"
rmdir "$drive/PDLMachine" 2>/dev/null || fail "the uninstaller left files: $(ls "$drive/PDLMachine")"
snapshot after
compare_snapshots before after || exit 1
echo "side by side: one tray program at logon, and both uninstall cleanly"
