#!/usr/bin/env bash
# pdltool list, extract and ani on packaged files and on bad input.
set -u
tool="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
wine32=/usr/lib/i386-linux-gnu/wine/i386-windows

. "$(dirname "$0")/pdltool_expect.sh"

expect "list of a library" 0 '^group icons: 184$' -- "$tool" list "$wine32/shell32.dll"
expect "list shows PNG images" 0 'image 3: 256x256, 32 bits, PNG' -- "$tool" list /usr/lib/python3.11/idlelib/Icons/idle.ico
expect "list of a file without icons" 1 'not an icon or cursor file, program or library' -- "$tool" list "$tool"
expect "list of a missing file" 1 'cannot open' -- "$tool" list "$tmp/absent.dll"
expect "list without a file" 2 'usage: pdltool list FILE' -- "$tool" list
expect "extract a group" 0 '10 images' -- "$tool" extract "$wine32/shell32.dll" 4 "$tmp/g4.ico"
expect "extract beyond the groups" 1 'has no icon 184' -- "$tool" extract "$wine32/shell32.dll" 184 "$tmp/x.ico"
expect "extract with a bad index" 2 "ICON must be a position" -- "$tool" extract "$wine32/shell32.dll" "" "$tmp/x.ico"
expect "extract to a folder that does not exist makes it" 0 'no/x.ico: 10 images' -- "$tool" extract "$wine32/shell32.dll" 4 "$tmp/no/x.ico"
cmp -s "$tmp/no/x.ico" "$tmp/g4.ico" && echo "ok   the icon is in the folder made" || { echo "FAIL no icon in the folder made"; fail=1; }
touch "$tmp/plain"
expect "extract below a file" 1 'plain/x: the folder can.t be made' -- "$tool" extract "$wine32/shell32.dll" 0 "$tmp/plain/x/y.ico"
expect "ani of a real file" 0 '^frames: 20$' -- "$tool" ani /usr/share/doc/wx3.2-examples/examples/samples/animate/hourglass.ani
expect "ani rates" 0 '^rates: 10 9 9 9$' -- "$tool" ani /usr/share/doc/wx3.2-examples/examples/samples/image/horse3.ani
expect "ani of an icon file" 1 'not a readable animated cursor' -- "$tool" ani /usr/lib/python3.11/idlelib/Icons/idle.ico
expect "help" 0 'usage: pdltool ani FILE' -- "$tool" ani --help

# The extracted group is what wrestool extracts.
if command -v wrestool >/dev/null && [ -f "$tmp/g4.ico" ]; then
  name="$(wrestool -l -t14 "$wine32/shell32.dll" | sed -n 5p | sed -E "s/.*--name='?([^' ]*)'? .*/\1/")"
  wrestool -x -t14 -n "$name" "$wine32/shell32.dll" >"$tmp/w4.ico"
  size="$(stat -c %s "$tmp/g4.ico")"
  if cmp -s -n "$size" "$tmp/g4.ico" "$tmp/w4.ico"; then echo "ok   extract equals wrestool"; else echo "FAIL extract differs from wrestool"; fail=1; fi
fi
exit $fail
