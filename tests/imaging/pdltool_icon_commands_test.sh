#!/usr/bin/env bash
# pdltool's icon commands from outside: convert --sizes, export, extract --all,
# icons chosen by position, resource id or name, --json, --version and "-".
set -u
tool="$1" src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
wine32=/usr/lib/i386-linux-gnu/wine/i386-windows
idle=/usr/lib/python3.11/idlelib/Icons/idle.ico
ani=/usr/share/doc/wx3.2-examples/examples/samples/animate/hourglass.ani
png="$src/tests/data/pngsuite/basn6a08.png"

. "$(dirname "$0")/pdltool_expect.sh"
same() { if cmp -s "$2" "$3"; then echo "ok   $1"; else echo "FAIL $1: $2 and $3 differ"; fail=1; fi; }

expect "version" 0 '^pdltool 6\.10\.8$' -- "$tool" --version
expect "unknown command" 2 '^pdltool: frob: unknown command$' -- "$tool" frob

# convert --sizes: the picture's kind by content, every size asked for, 256 as PNG.
cp "$png" "$tmp/picture.dat"
expect "convert sizes" 0 'icon.ico: 16 24 32 48 256, 32 bits' -- "$tool" convert "$tmp/picture.dat" "$tmp/icon.ico" --sizes 16,24,32,48,256
expect "the sizes are there" 0 'image 4: 256x256, 32 bits, PNG' -- "$tool" list "$tmp/icon.ico"
expect "the small ones are bitmaps" 0 'image 1: 24x24, 32 bits, bitmap' -- "$tool" list "$tmp/icon.ico"
if [ -x /usr/bin/identify ]; then
  expect "ImageMagick reads the sizes" 0 '^16,24,32,48,256,$' -- /usr/bin/identify -format '%w,' "$tmp/icon.ico"
fi
"$tool" convert "$png" - --sizes 32 >"$tmp/out.ico" 2>/dev/null
"$tool" convert "$png" "$tmp/file.ico" --sizes 32 >/dev/null
same "convert to standard output" "$tmp/out.ico" "$tmp/file.ico"
expect "sizes twice" 2 'pdltool convert: 16,16: --sizes needs' -- "$tool" convert "$png" "$tmp/x.ico" --sizes 16,16
expect "size too large" 2 '--sizes needs' -- "$tool" convert "$png" "$tmp/x.ico" --sizes 16,512
expect "sizes with --large" 2 'takes --depth 24 or 32 and no --large' -- "$tool" convert "$png" "$tmp/x.ico" --sizes 16 --large 32
expect "sizes at 24 bits" 0 'classic.ico: 16 32 256, 24 bits' -- "$tool" convert "$png" "$tmp/classic.ico" --sizes 16,32,256 --depth 24
expect "24-bit images with masks, 256 still PNG" 0 'image 1: 32x32, 24 bits, bitmap' -- "$tool" list "$tmp/classic.ico"
expect "the 256 image stays 32-bit PNG" 0 'image 2: 256x256, 32 bits, PNG' -- "$tool" list "$tmp/classic.ico"
expect "not a picture" 1 'pdltool convert: .*: not a PNG, BMP or JPEG picture' -- "$tool" convert "$idle" "$tmp/x.ico" --sizes 16
head -c 100 "$png" >"$tmp/cut.png"
expect "damaged picture" 1 "can't be decoded" -- "$tool" convert "$tmp/cut.png" "$tmp/x.ico" --sizes 16
expect "unwritable output" 1 'pdltool convert: .*: cannot create it' -- "$tool" convert "$png" "$tmp/no/x.ico" --sizes 16

# export: each image as PNG with its alpha; ImageMagick agrees with the pixels.
expect "export an icon file" 0 'idle-3-256x256.png' -- "$tool" export "$idle" "$tmp/idle"
if [ -x /usr/bin/convert ]; then
  for i in 0 1 2 3; do
    f=$(ls "$tmp"/idle-$i-*.png)
    /usr/bin/convert "$idle[$i]" -depth 8 rgba:"$tmp/want" 2>/dev/null
    /usr/bin/convert "$f" -depth 8 rgba:"$tmp/got" 2>/dev/null
    same "export image $i equals ImageMagick's reading" "$tmp/want" "$tmp/got"
  done
fi
expect "export a group by resource id" 0 's4-9-16x16.png' -- "$tool" export "$wine32/shell32.dll,-4" "$tmp/s4"
expect "export a group by name" 0 'opt-0-256x256.png' -- "$tool" export "$wine32/shell32.dll,idi_shell_options" "$tmp/opt"
expect "export animated cursor frames" 0 'hg-19-32x32.png' -- "$tool" export "$ani" "$tmp/hg"
"$tool" export "$idle" - --image 1 >"$tmp/one.png"
same "export to standard output" "$tmp/one.png" "$tmp/idle-1-32x32.png"
expect "standard output needs one image" 2 'add --image N' -- "$tool" export "$idle" -
expect "export an image that is not there" 1 'has no image 9 \(4 images\)' -- "$tool" export "$idle" "$tmp/x" --image 9
expect "export an id that is not there" 1 'has no icon with id 9999' -- "$tool" export "$wine32/shell32.dll,-9999" "$tmp/x"
expect "export of a file without icons" 1 'not an icon file, program or library' -- "$tool" export "$src/tests/data/pngsuite/basn6a08.png" "$tmp/x"

# extract: by position, id or name, and every group at once.
"$tool" extract "$wine32/shell32.dll" 5 "$tmp/by_position.ico" >/dev/null
"$tool" extract "$wine32/shell32.dll,-4" "$tmp/by_id.ico" >/dev/null
"$tool" extract "$wine32/shell32.dll" -4 "$tmp/by_id_arg.ico" >/dev/null
same "extract by id equals by position" "$tmp/by_position.ico" "$tmp/by_id.ico"
same "extract with the id as an argument" "$tmp/by_position.ico" "$tmp/by_id_arg.ico"
mkdir "$tmp/all"
expect "extract --all" 0 '184 of 184 icons written' -- "$tool" extract --all "$wine32/shell32.dll" "$tmp/all"
same "extract --all names files by position and name" "$tmp/by_position.ico" "$tmp/all/005-4.ico"
expect "extract --all of an icon file" 1 'not a program or library' -- "$tool" extract --all "$idle" "$tmp/all"
expect "extract a second icon of an icon file" 1 'an icon file holds one icon' -- "$tool" extract "$idle,2" "$tmp/x.ico"

# list --json: one object per image; a chosen group only.
expect "list --json" 0 '^\{"image":3,"width":256,"height":256,"bits":32,"form":"PNG","bytes":[0-9]+\}$' -- "$tool" list "$idle" --json
expect "list --json of a group by name" 0 '^\{"group":0,"name":"IDI_SHELL_OPTIONS","image":0,' -- "$tool" list "$wine32/shell32.dll,IDI_SHELL_OPTIONS" --json
lines=$("$tool" list "$wine32/shell32.dll,-4" --json | wc -l)
if [ "$lines" = 10 ]; then echo "ok   list --json of one group"; else echo "FAIL list --json of one group: $lines lines"; fail=1; fi
expect "list of a name that is not there" 1 'pdltool list: .*shell32.dll: has no icon named nothing' -- "$tool" list "$wine32/shell32.dll,nothing"
exit $fail
