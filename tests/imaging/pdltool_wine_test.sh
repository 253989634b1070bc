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
fail=0
expect() {
  local name="$1" status="$2" pattern="$3"
  shift 4
  local out rc
  out="$("$@" 2>&1)"
  rc=$?
  out="${out//$'\r'/}" # the Windows tool ends its lines with CR LF
  if [ "$rc" != "$status" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (want $status), output:"
    echo "$out" | head -20
    fail=1
  else
    echo "ok   $name"
  fi
}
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
expect "show --json of an unknown object" 1 "pdltool show: the shell does not know" -- "$tool" show 'C:\nothing\here.x' --json
expect "classify of an unknown object" 1 "pdltool classify: C:.*here.x: the shell does not know it" -- "$tool" classify 'C:\nothing\here.x'
exit $fail
