#!/usr/bin/env bash
# What ships: every module stripped of its debug information, which stays beside
# the build (dist/debug) under the name its module's debug link gives, with the
# link's checksum; a setup of at most 1.5 MB.
#   shipped_modules_test.sh DIST_FOLDER OBJDUMP
set -u
dist="$1" objdump="$2"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }
setup="$dist/PictoraDeskline-6.10.8-setup.exe"
size=$(stat -c %s "$setup")
check "the setup is at most 1.5 MB ($size bytes)" '[ "$size" -le $((1536 * 1024)) ]'
for module in "$dist"/bin/*.dll "$dist"/bin/*.exe; do
  name="$(basename "$module")"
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
  check "$name's debug file is there" '[ "$file" = "$name.debug" ] && [ -f "$dist/debug/$file" ]'
  check "$name's debug file is the one its link names" \
    '[ "$(python3 -c "import sys,zlib; print(zlib.crc32(open(sys.argv[1],\"rb\").read()))" "$dist/debug/$file")" = "$crc" ]'
  check "$name's debug file holds the debug information" '"$objdump" -h "$dist/debug/$file" | grep -q " \.debug_info "'
done
exit $fail
