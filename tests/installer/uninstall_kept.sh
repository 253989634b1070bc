#!/usr/bin/env bash
# An uninstall that cannot give every changed icon back: after the installed
# pdltool set a folder's icon, the user added a line to its desktop.ini. The
# interactive uninstaller, told to give icons back, shows the folder it kept and
# No keeps the product installed (the screenshot is of that box), and so
# for a journal that is no journal at all; the
# silent one (run in place with _?=, so that its exit code is seen) uninstalls and
# ends with 2. Both keep the journal, the folder's copy and the user's line for
# a later "pdltool undo".
#   uninstall_kept.sh VERSION SETUP.exe PROBE.exe [SCREENSHOT.png]
set -u
version="$1" setup="$2" probe="$3" shot="${4:-}"
name="uninstall_kept_$version"
. "$(cd "$(dirname "$0")" && pwd)/prefix.sh"
[ -f "$PDL_WINE_ROOT/display" ] || fail "no Xvfb display"
display=":$(cat "$PDL_WINE_ROOT/display")"
. "$(cd "$(dirname "$0")/.." && pwd)/wine/screen.sh"
# A folder without blanks: "_?=" takes its folder unquoted.
installed="PictoraDeskline"
caption="Pictora Deskline Uninstall"

w cmd /c exit 0 </dev/null >/dev/null 2>&1 # the session's prefix
mkdir -p "$drive/pdlj/Plain"
w "$setup" /S "/D=C:\\$installed" </dev/null || fail "setup failed"
w "$drive/$installed/pdltool.exe" set 'C:\pdlj\Plain' 'C:\windows\system32\shell32.dll,5' \
  </dev/null >/dev/null || fail "pdltool set failed"
ini="$drive/pdlj/Plain/desktop.ini"
printf 'InfoTip=mine\r\n' >>"$ini"
copy="$(cd "$drive/pdlj/Plain" && ls | grep -i '^desktop[0-9]*\.ico$')"
[ -n "$copy" ] || fail "the folder has no copy"
journal="$(find "$drive/users" -name journal.txt -path '*Installed System Icons*' | head -1)"
[ -n "$journal" ] || fail "no journal"
cp "$journal" "$work/journal.before"
cp "$ini" "$work/ini.before"

kept() { # what must hold whatever the uninstaller did
  cmp -s "$journal" "$work/journal.before" || fail "$1: the journal changed"
  cmp -s "$ini" "$work/ini.before" || fail "$1: the user's desktop.ini changed"
  [ -f "$drive/pdlj/Plain/$copy" ] || fail "$1: the copy $copy that desktop.ini names is gone"
}

# Interactive: Yes to giving icons back, Uninstall, then what was kept is shown
# ($1 must be in the message; $2 set: the screenshot taken) and No keeps the product.
interactive() {
  w "$drive/$installed/uninstall.exe" </dev/null >/dev/null 2>&1 &
  w "$probe" --answer "$caption" 6 </dev/null >/dev/null || fail "no restore question"
  w "$probe" --answer "$caption" 1 </dev/null >/dev/null || fail "no Uninstall button"
  local text
  text="$(w "$probe" --show "$caption" 7 </dev/null)" || fail "no message about the kept icons"
  echo "$text" | grep -qF "$1" || fail "the message does not say \"$1\": $text"
  echo "$text" | grep -qF 'pdltool undo' || fail "the message does not say how to give it back: $text"
  if [ -n "${2:-}" ] && [ -n "$shot" ]; then
    # The box alone (other tests share the display), once it has painted.
    local size at
    read -r size at < <(DISPLAY="$display" xwininfo -root -tree | grep -F "\"$caption\":" |
      awk '{print $(NF-1), $NF}' | head -1)
    mkdir -p "$(dirname "$shot")"
    [ -n "$size" ] && stable_shot "$shot" "${size%%+*}$at"
  fi
  w "$probe" --answer "$caption" 7 </dev/null >/dev/null || fail "could not answer No"
  # The aborted uninstaller waits to be closed (its Cancel).
  w "$probe" --answer "$caption" 2 </dev/null >/dev/null || fail "the aborted uninstaller cannot be closed"
  [ -f "$drive/$installed/PDLSys.dll" ] || fail "No did not keep the product"
}
interactive 'C:\pdlj\Plain: kept' shot
kept "interactive"
# A journal that is no journal at all is refused, said, and kept byte for byte.
python3 -c 'import random,sys; random.seed(24); sys.stdout.buffer.write(bytes([0x97]) + random.randbytes(4999))' >"$work/garbage"
cp "$work/garbage" "$journal"
interactive 'not a change journal'
cmp -s "$journal" "$work/garbage" || fail "the garbage journal changed"
cp "$work/journal.before" "$journal"

# Silent, in place: uninstalled, exit code 2.
w "$drive/$installed/uninstall.exe" /S /RESTORE "_?=C:\\$installed" </dev/null
code=$?
[ "$code" = 2 ] || fail "the silent uninstaller ended with $code, not 2"
[ -f "$drive/$installed/PDLSys.dll" ] && fail "the silent uninstaller did not uninstall"
kept "silent"
echo "the uninstaller kept the folder it could not give back, said so, and the journal stays"
