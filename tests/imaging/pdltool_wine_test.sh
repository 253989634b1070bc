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
exit $fail
