#!/usr/bin/env bash
# Two machines through tools/pdltool.sh: an appearance set saved on one prefix
# (XP) and loaded on a fresh one (Vista, where folders keep their icon in
# another entry), then taken back by one undo; then on the second, a folder's
# icon broken, checked, repaired and the repair undone.
set -u
src="$1" tmp="$2"
rm -rf "$tmp"
mkdir -p "$tmp"
tool="$src/tools/pdltool.sh"
. "$src/tests/imaging/pdltool_expect.sh"
z() { echo "Z:${1//\//\\}"; }
one() { PDL_PDLTOOL_PREFIX="$tmp/one" PDL_WINDOWS_VERSION=winxp "$tool" "$@"; }
two() { PDL_PDLTOOL_PREFIX="$tmp/two" PDL_WINDOWS_VERSION=vista "$tool" "$@"; }
reg() { # PREFIX ARGS...: wine's reg in that prefix
  local prefix="$1"
  shift
  WINEPREFIX="$prefix" WINEDEBUG=-all wine reg "$@" >/dev/null 2>&1 </dev/null
}
check() { # NAME: a test of the shell's own making
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}
desktop() { # PREFIX: the user's desktop folder on the Unix side
  local user
  user=$(ls "$1/drive_c/users" | grep -v -i '^public$' | head -1)
  echo "$1/drive_c/users/$user/Desktop"
}
icon="$(z "$src/fuzz/corpus/fuzz_icon_file/two.ico")"
cursor="$(z "$src/fuzz/corpus/fuzz_icon_file/cursor.cur")"
bin='::{645FF040-5081-101B-9F08-00AA002F954E}'
set_file="$(z "$tmp/look.pdlset")"

for c in 'check \[ROOT\.\.\.\] \[--json\] \[--repair\]' 'save-set FILE' 'load-set FILE \[--dry-run\]'; do
  expect "--help lists $c" 0 "pdltool $c" -- one --help
done

# Machine one: a folder on the desktop, a file type, the Recycle Bin, a cursor.
one --version >/dev/null 2>&1 # makes the prefix
d1="$(desktop "$tmp/one")"
mkdir -p "$d1/Work"
echo text >"$tmp/letter.pdle"
reg "$tmp/one" add 'HKCR\.pdle' /ve /d pdlefile /f
expect "one: a folder's icon" 0 '' -- one set 'C:\users\'"$(basename "$(dirname "$d1")")"'\Desktop\Work' "$icon"
expect "one: a file type's icon" 0 '' -- one set "$(z "$tmp/letter.pdle")" 'C:\windows\system32\shell32.dll,-4'
expect "one: the full Recycle Bin" 0 '' -- one set "$bin" 'C:\windows\system32\shell32.dll,31' --tab full
reg "$tmp/one" add 'HKCU\Control Panel\Cursors' /v Arrow /d "$cursor" /f
expect "save-set" 0 '^save-set: 3 objects, 0 system icons, 1 cursors' -- one save-set "$set_file"
expect "save-set names the folder portably" 0 '^Folder	%DESKTOP%\\Work' -- one save-set "$set_file"
copy1=$(ls "$d1/Work"/desktop*.ico)
one save-set - >"$tmp/piped.pdlset" 2>"$tmp/piped.err"
check "save-set - writes the set to standard output, the list to stderr" \
  'head -c 7 "$tmp/piped.pdlset" | grep -q PDLASET && grep -q "^Folder" "$tmp/piped.err"'

# Machine two: fresh, another Windows version, the same folder and file type.
two --version >/dev/null 2>&1
d2="$(desktop "$tmp/two")"
mkdir -p "$d2/Work"
reg "$tmp/two" add 'HKCR\.pdle' /ve /d pdlefile /f
work2='C:\users\'"$(basename "$(dirname "$d2")")"'\Desktop\Work'
expect "load-set --dry-run lists the folder" 0 "^Folder	%DESKTOP%\\\\Work -> " -- two load-set "$set_file" --dry-run
check "the dry run left the folder as it was" '[ ! -e "$d2/Work/desktop.ini" ]'
expect "a piped set reads as well" 0 '^Folder	%DESKTOP%\\Work -> ' -- two load-set "$(z "$tmp/piped.pdlset")" --dry-run
expect "load-set" 0 '^load-set: [0-9]+ changed, 0 skipped, 0 failed$' -- two load-set "$set_file"
expect "the folder shows the set's icon" 0 '^current: .*\\Work\\desktop[0-9]+\.ico,0$' -- two show "$work2"
# (Wine's folder settings call drops the index the writer wrote.)
expect "in the entry Vista reads" 0 '' -- grep -qE '^IconResource=desktop[0-9]+\.ico' "$d2/Work/desktop.ini"
copy2=$(ls "$d2/Work"/desktop*.ico)
check "the folder's icon is the same bytes" 'cmp -s "$copy1" "$copy2"'
expect "the file type shows it" 0 '^current: .*sysicon[0-9]+\.ico' -- two show "$(z "$tmp/letter.pdle")"
expect "the full Recycle Bin shows it" 0 '^current full: .*sysicon[0-9]+\.ico' -- two show "$bin"
arrow=$(WINEPREFIX="$tmp/two" WINEDEBUG=-all wine reg query 'HKCU\Control Panel\Cursors' /v Arrow 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
check "the cursor is a copy of the set's" '[[ "$arrow" == *sysicon*.cur ]]'
expect "one change in the journal" 0 'AppearanceSet' -- two history
expect "one undo" 0 '' -- two undo
check "the folder is as it was" '[ ! -e "$d2/Work/desktop.ini" ] && [ -z "$(ls -A "$d2/Work")" ]'
expect "the file type is as it was" 0 '^current: $' -- two show "$(z "$tmp/letter.pdle")"
expect "no change left" 0 '^$' -- two history
check "the cursor is the default again" '! WINEPREFIX="$tmp/two" WINEDEBUG=-all wine reg query "HKCU\\Control Panel\\Cursors" /v Arrow >/dev/null 2>&1'

# Break a folder's icon, check, repair, undo.
expect "load-set again" 0 ' 0 failed$' -- two load-set "$set_file"
rm -f "$d2"/Work/desktop*.ico
ini_broken=$(md5sum <"$d2/Work/desktop.ini")
# The desktop as the prefix names it (Wine's shell does not know its own folders by Z:).
desk2="${work2%\\Work}"
expect "check finds it" 1 "^Folder	.*\\\\Work	desktop[0-9]+\.ico,0	the installed copy of the icon is gone$" -- two check "$desk2"
expect "check --repair mends it" 1 "Work	.*	repaired: default$" -- two check "$desk2" --repair
expect "nothing under the desktop is broken now" 0 '' -- bash -c "! PDL_PDLTOOL_PREFIX='$tmp/two' PDL_WINDOWS_VERSION=vista '$tool' check '$desk2' | grep -q Work"
expect "undo the repair" 0 '' -- two undo
check "the folder's desktop.ini is back as it was, broken" '[ "$(md5sum <"$d2/Work/desktop.ini")" = "$ini_broken" ]'
exit $fail
