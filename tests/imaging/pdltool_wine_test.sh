#!/usr/bin/env bash
# The Windows pdltool.exe through tools/pdltool.sh (a kept prefix of its own):
# pictures told by content and decoded by the system's functions, convert
# --sizes, export, --version, and the message form.
set -u
src="$1" tmp="$2"
rm -rf "$tmp"
mkdir -p "$tmp"
export PDL_PDLTOOL_PREFIX="$tmp/prefix"
tool="$src/tools/pdltool.sh"
. "$(dirname "$0")/pdltool_expect.sh"
z() { echo "Z:${1//\//\\}"; }
cp "$src/tests/data/pngsuite/basn6a08.png" "$tmp/picture.dat"
expect "version" 0 '^pdltool 6\.10\.8' -- "$tool" --version
expect "convert sizes of a picture without extension" 0 '16 32 48 256, 32 bits' -- "$tool" convert "$(z "$tmp/picture.dat")" "$(z "$tmp/w.ico")" --sizes 16,32,48,256
expect "the Windows icon has the sizes" 0 'image 3: 256x256, 32 bits, PNG' -- "$tool" list "$(z "$tmp/w.ico")"
expect "the picker's layout still" 0 '16 x 16 and 48 x 48, 32 bits' -- "$tool" convert "$(z "$tmp/picture.dat")" "$(z "$tmp/p.ico")" --large 48 --depth 32
expect "export under Windows" 0 'w-3-256x256.png' -- "$tool" export "$(z "$tmp/w.ico")" "$(z "$tmp/w")"
expect "not a picture" 1 'pdltool convert: .*: not a PNG, BMP or JPEG picture' -- "$tool" convert "$(z "$tmp/w.ico")" "$(z "$tmp/x.ico")" --sizes 16
# --json: one object per line for show and classify.
bin='::{645FF040-5081-101B-9F08-00AA002F954E}'
expect "classify --json" 0 '^\{"kind":"SpecialItem","kind_number":1,.*"recycle_bin":1,.*"offered":true\}$' -- "$tool" classify "$bin" --json
expect "show --json" 0 '^\{"offered":true,"kind":"FileType","kind_number":4,"kind_text":"exe file",.*"default":"C:\\\\windows\\\\notepad\.exe,0"' -- "$tool" show 'C:\windows\notepad.exe' --json
lines=$("$tool" show 'C:\windows\notepad.exe' --json | wc -l)
if [ "$lines" = 1 ]; then echo "ok   show --json is one line"; else echo "FAIL show --json: $lines lines"; fail=1; fi
expect "show --json of an unknown object" 1 "pdltool show: C:.*here.x: its folder does not exist" -- "$tool" show 'C:\nothing\here.x' --json
expect "classify of an unknown object" 1 "pdltool classify: C:.*here.x: its folder does not exist" -- "$tool" classify 'C:\nothing\here.x'
# set and restore: --dry-run changes nothing, pictures, icons by id, many objects.
idle="$(z /usr/lib/python3.11/idlelib/Icons/idle.ico)"
shell32="$(z /usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll)"
for f in one.pdla two.pdlb three.pdlc; do echo text >"$tmp/$f"; done
one="$(z "$tmp/one.pdla")" two="$(z "$tmp/two.pdlb")" three="$(z "$tmp/three.pdlc")"
before="$("$tool" show "$one" 2>&1)"
expect "set --dry-run prints the class's icon value" 0 'would set HKCR\\pdlafile\\DefaultIcon\\\(default\) = REG_SZ ".*sysicon[0-9]+\.ico"' -- "$tool" set "$one" "$idle" --dry-run
expect "set --dry-run prints the store copy" 0 'would write file .*Installed System Icons\\sysicon[0-9]+\.ico' -- "$tool" set "$one" "$idle" --dry-run
expect "set --dry-run says nothing was changed" 0 '^dry run: [1-9][0-9]* changes printed, nothing was changed$' -- "$tool" set "$one" "$idle" --dry-run
after="$("$tool" show "$one" 2>&1)"
if [ "$before" = "$after" ]; then echo "ok   set --dry-run changed nothing"; else echo "FAIL set --dry-run changed the object"; fail=1; fi
if ls "$PDL_PDLTOOL_PREFIX"/drive_c/users/*/AppData/Local/"Pictora Deskline" >/dev/null 2>&1; then
  echo "FAIL set --dry-run made the store"; fail=1
else
  echo "ok   set --dry-run made no store"
fi
expect "set --dry-run by resource id" 0 'LastSelection.*= REG_SZ ".*shell32\.dll,5"' -- "$tool" set "$one" "$shell32,-4" --dry-run
expect "set by a name that is not there" 1 'pdltool set: .*shell32.dll: has no icon named nothing' -- "$tool" set "$one" "$shell32,nothing"
expect "set a picture" 0 '' -- "$tool" set "$one" "$(z "$tmp/picture.dat")"
expect "the picture's icon is in use" 0 '^current: .*sysicon[0-9]+\.ico' -- "$tool" show "$one"
copy="$("$tool" show "$one" | tr -d '\r' | sed -n 's/^current: \(.*\),0$/\1/p')"
expect "the picture became the picker's two images" 0 'image 1: (32x32|48x48), 32 bits, bitmap' -- "$tool" list "$copy"
set_now="$("$tool" show "$one" 2>&1)"
expect "restore --dry-run prints the restored value" 0 'would (set|delete value) HKCR\\pdlafile\\DefaultIcon' -- "$tool" restore "$one" --original --dry-run
if [ "$set_now" = "$("$tool" show "$one" 2>&1)" ]; then echo "ok   restore --dry-run changed nothing"; else echo "FAIL restore --dry-run changed the object"; fail=1; fi
expect "set many objects, one unknown" 1 '^set: 2 of 3 objects changed$' -- "$tool" set "$two" "$three" 'C:\nothing\here.x' "$idle"
printf '%s\n# a comment\n\n%s\n' "$two" "$three" >"$tmp/list.txt"
expect "set a list of objects" 0 '^set: 2 of 2 objects changed$' -- "$tool" set --list "$(z "$tmp/list.txt")" "$idle"
expect "set without an icon" 2 'usage: pdltool set' -- "$tool" set "$one"
expect "set with a bad tab" 2 'pdltool set: --tab: takes empty or full' -- "$tool" set "$one" "$idle" --tab middle
expect "set with a list that is not there" 1 "pdltool set: .*: the list of objects can't be read" -- "$tool" set --list 'C:\no\list.txt' "$idle"
exit $fail
