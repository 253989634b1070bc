#!/usr/bin/env bash
# tools/pdltool.sh itself: which prefixes it makes, uses and removes, --reset with a
# command, Unix paths for objects and icons, UTF-8 and LF out, a name the ANSI code
# page cannot hold; and through it the lines set, restore and undo print, and
# folder changes whose dry runs tell what the run does and change nothing.
set -u
src="$1" tmp="$2"
rm -rf "$tmp"
mkdir -p "$tmp"
tool="$src/tools/pdltool.sh"
. "$(dirname "$0")/pdltool_expect.sh"
export PDL_PDLTOOL_PREFIX="$tmp/prefix"
idle=/usr/lib/python3.11/idlelib/Icons/idle.ico
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

# A folder of someone else's is neither removed nor used.
mkdir "$tmp/theirs"
echo keep >"$tmp/theirs/file"
expect "--reset refuses a folder it did not make" 2 'theirs was not made by pdltool.sh' -- env PDL_PDLTOOL_PREFIX="$tmp/theirs" "$tool" --reset
expect "nor does it make a prefix in it" 2 'theirs is neither a Wine prefix nor empty' -- env PDL_PDLTOOL_PREFIX="$tmp/theirs" "$tool" --version
check "the folder is kept as it was" '[ "$(ls -A "$tmp/theirs")" = file ] && [ "$(cat "$tmp/theirs/file")" = keep ]'

# Its own prefix, made once; --reset composes with a command.
expect "a new prefix is made" 0 '^pdltool 6\.10\.8$' -- "$tool" --version
check "the prefix carries the wrapper's mark" '[ "$(cat "$tmp/prefix/.pdltool-sh-prefix")" = ready ]'
touch "$tmp/prefix/drive_c/left-over"
expect "--reset then runs the command" 0 '^icon file: 4 images$' -- "$tool" --reset list "$idle"
check "--reset removed what was there" '[ ! -e "$tmp/prefix/drive_c/left-over" ] && [ -f "$tmp/prefix/system.reg" ]'
expect "--reset says so" 0 'prefix removed' -- "$tool" --reset --version

# A prefix named from the folder the command is given in.
expect "a relative prefix is made where it is named" 0 '^pdltool 6\.10\.8$' -- bash -c "cd '$tmp' && PDL_PDLTOOL_PREFIX=relative '$tool' --version"
check "and is one of its own" '[ "$(cat "$tmp/relative/.pdltool-sh-prefix")" = ready ]'
expect "and runs again there" 0 '^pdltool 6\.10\.8$' -- bash -c "cd '$tmp' && PDL_PDLTOOL_PREFIX=relative/ '$tool' --version"
rm -rf "$tmp/relative"

# Someone else's Wine prefix is used as it is, never removed or marked.
cp -a "$tmp/prefix" "$tmp/wine"
rm "$tmp/wine/.pdltool-sh-prefix"
expect "another Wine prefix is used" 0 '^pdltool 6\.10\.8$' -- env PDL_PDLTOOL_PREFIX="$tmp/wine" "$tool" --version
expect "and --reset leaves it" 2 'wine was not made by pdltool.sh' -- env PDL_PDLTOOL_PREFIX="$tmp/wine" "$tool" --reset
check "it is there, unmarked" '[ -f "$tmp/wine/system.reg" ] && [ ! -e "$tmp/wine/.pdltool-sh-prefix" ]'
rm -rf "$tmp/wine"

# A prefix of its own that was cut off while being made is made again.
echo making >"$tmp/prefix/.pdltool-sh-prefix"
touch "$tmp/prefix/half-made"
expect "a half-made prefix is made again" 0 'making the kept prefix' -- "$tool" --version
check "only then" '[ ! -e "$tmp/prefix/half-made" ] && [ "$(cat "$tmp/prefix/.pdltool-sh-prefix")" = ready ]'

# Unix paths for OBJECT and ICON; set, undo and restore say what they did.
echo text >"$tmp/one.pdlq"
expect "set takes Unix paths" 0 '^set: Z:\\.*\\one\.pdlq \(FileType\): custom icon Z:\\usr\\lib\\python3\.11\\idlelib\\Icons\\idle\.ico,0$' -- "$tool" set "$tmp/one.pdlq" "$idle"
expect "show takes a Unix path" 0 '^current: .*sysicon[0-9]+\.ico,0$' -- "$tool" show "$tmp/one.pdlq"
expect "a relative path with its icon" 0 '^  image 1: 32x32' -- bash -c "cd /usr/lib/python3.11/idlelib && '$tool' list Icons/idle.ico,0"
expect "restore says what it did" 0 '^restore: Z:\\.*one\.pdlq \(FileType\): original icon$' -- "$tool" restore "$tmp/one.pdlq" --original
expect "undo says what it gave back" 0 '^undo: 1 change given back \(Z:\\.*one\.pdlq\)$' -- "$tool" undo
expect "undo of the rest" 0 '^undo: 1 change given back' -- "$tool" undo --all
expect "undo with nothing to undo says so" 0 '^undo: nothing to undo' -- "$tool" undo

# What comes out: UTF-8, LF; bytes to "-" untouched; a name the code page lacks.
cp "$idle" "$tmp/ü.ico"
out="$("$tool" extract "$tmp/ü.ico" "$tmp/made/" 2>&1)"
check "output is UTF-8 with LF" '[[ "$out" == *'\''\made\ü.ico: 4 images, 57746 bytes'\'' ]] && [[ "$out" != *$'\''\r'\''* ]]'
check "the file went into the folder made" 'cmp -s "$tmp/made/ü.ico" "$idle"'
"$tool" extract "$tmp/ü.ico" - >"$tmp/stdout.ico"
check "an icon to standard output is the file's bytes" 'cmp -s "$tmp/stdout.ico" "$idle"'
cp "$idle" "$tmp/日本.ico"
expect "a name outside the ANSI code page is said so, by its own name" 2 "'$tmp/日本\\.ico' holds characters that Windows code page 1252" -- env LC_ALL=C.UTF-8 "$tool" list "$tmp/日本.ico"
expect "a Windows path too, and a name in an icon argument" 2 "'C:\\\\写真\\.ico,0' holds characters" -- env LC_ALL=de_DE.UTF-8 "$tool" set "$tmp/one.pdlq" 'C:\写真.ico,0'
out="$("$tool" list "$tmp/日本.ico" 2>&1 || true)"
check "and never as question marks" '[[ "$out" != *"??"* ]]'

# A folder's restore: the dry run tells what the run then does.
mkdir "$tmp/folder"
"$tool" set "$tmp/folder" "$idle" >/dev/null
check "the folder has its desktop.ini" '[ -f "$tmp/folder/desktop.ini" ]'
dry="$("$tool" restore "$tmp/folder" --original --dry-run 2>&1)"
check "the dry run removes desktop.ini" 'grep -qE "^would delete file Z:.*folder\\\\desktop\.ini$" <<<"$dry"'
check "and does not keep it hidden" '! grep -qE "would set the attributes of .*desktop\.ini to 0x6" <<<"$dry"'
check "the dry run changed nothing" '[ -f "$tmp/folder/desktop.ini" ]'
"$tool" restore "$tmp/folder" --original >/dev/null
unix() { local p="${1#Z:}"; printf '%s' "${p//\\//}"; }
while read -r path; do
  check "the run deleted $(basename "$(unix "$path")") as the dry run said" '[ ! -e "$(unix "$path")" ]'
done < <(sed -n 's/^would delete file \(Z:.*\)$/\1/p' <<<"$dry")
check "nothing is left in the folder" '[ -z "$(ls -A "$tmp/folder")" ]'
# On Vista the folder writer ends with the shell's own folder-settings call, which
# writes desktop.ini itself: the dry run names it and leaves the folder alone.
mkdir "$tmp/vista-folder"
expect "the Vista dry run names the shell's folder settings call" 0 '^would write the folder settings of Z:.*vista-folder \(icon desktop[0-9]+\.ico,0\)$' -- env PDL_PDLTOOL_PREFIX="$tmp/vista" PDL_WINDOWS_VERSION=vista "$tool" set "$tmp/vista-folder" "$idle" --dry-run
check "and the folder stays empty" '[ -z "$(ls -A "$tmp/vista-folder")" ]'
exit $fail
