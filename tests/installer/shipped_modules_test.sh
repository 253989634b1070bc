#!/usr/bin/env bash
# What ships: every module stripped of its debug information, which stays beside
# the build (dist/debug, dist/debug/x64 for the 64-bit modules in dist/bin/x64)
# under the name its module's debug link gives, with the link's checksum; a setup
# of at most 1.5 MB, 2 MB with the 64-bit modules (about 0.5 MB packed).
#   shipped_modules_test.sh DIST_FOLDER OBJDUMP [OBJDUMP64]
set -u
dist="$1" objdump32="$2" objdump64="${3:-}"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }
setup="$dist/PictoraDeskline-6.10.8-setup.exe"
size=$(stat -c %s "$setup")
if [ -d "$dist/bin/x64" ]; then
  check "the setup with both widths is at most 2 MB ($size bytes)" '[ "$size" -le $((2048 * 1024)) ]'
else
  check "the setup is at most 1.5 MB ($size bytes)" '[ "$size" -le $((1536 * 1024)) ]'
fi
for module in "$dist"/bin/*.dll "$dist"/bin/*.exe "$dist"/bin/x64/*.dll; do
  [ -f "$module" ] || continue
  name="$(basename "$module")"
  debug="$dist/debug" objdump="$objdump32"
  if [ "$(basename "$(dirname "$module")")" = x64 ]; then
    debug="$dist/debug/x64" name="x64/$name" objdump="$objdump64"
    check "$name has an objdump for its width" '[ -n "$objdump" ]'
    [ -n "$objdump" ] || continue
  fi
  base="$(basename "$module")"
  sections="$("$objdump" -h "$module")"
  check "$name ships without debug information" '! grep -q " \.debug_" <<<"$sections"'
  check "$name names its debug file" 'grep -q " \.gnu_debuglink " <<<"$sections"'
  # The link: the file's name, padding to 4 bytes, then the CRC-32 of that file.
  # objdump's dump: " ADDRESS WORD WORD WORD WORD  TEXT"; the words are the bytes.
  link="$("$objdump" -s -j .gnu_debuglink "$module" | python3 -c '
import re, sys
data = b"".join(bytes.fromhex("".join(line[1:].split("  ")[0].split()[1:]))
                for line in sys.stdin if re.match(r"^ [0-9a-f]+ ", line))
name = data.split(b"\0")[0].decode()
print(name, int.from_bytes(data[(len(name) + 4) // 4 * 4:][:4], "little"))')"
  file="${link% *}" crc="${link#* }"
  check "$name's debug file is there" '[ "$file" = "$base.debug" ] && [ -f "$debug/$file" ]'
  check "$name's debug file is the one its link names" \
    '[ "$(python3 -c "import sys,zlib; print(zlib.crc32(open(sys.argv[1],\"rb\").read()))" "$debug/$file")" = "$crc" ]'
  check "$name's debug file holds the debug information" '"$objdump" -h "$debug/$file" | grep -q " \.debug_info "'
done
exit $fail
