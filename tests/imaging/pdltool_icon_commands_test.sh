#!/usr/bin/env bash
# pdltool's icon commands from outside: convert --sizes, export, extract --all,
# icons chosen by position, resource id or name, --json, --version and "-";
# folders made and written into; static and group cursors with their hot spots.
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
expect "export of a file without icons" 1 'not an icon or cursor file, program or library' -- "$tool" export "$src/tests/data/pngsuite/basn6a08.png" "$tmp/x"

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

# Folders: a missing one is made (one line, not an error per icon), an existing
# one is written into.
expect "extract --all into a missing folder" 0 '184 of 184 icons written to .*/new/all$' -- "$tool" extract --all "$wine32/shell32.dll" "$tmp/new/all"
n=$(ls "$tmp/new/all" | wc -l)
if [ "$n" = 184 ]; then echo "ok   the missing folder holds every icon"; else echo "FAIL the made folder holds $n files"; fail=1; fi
mkdir "$tmp/pngs"
expect "export into an existing folder writes inside it" 0 "pngs/idle-3-256x256.png$" -- "$tool" export "$idle" "$tmp/pngs"
same "the file inside the folder is the image" "$tmp/pngs/idle-1-32x32.png" "$tmp/idle-1-32x32.png"
if ls "$tmp"/pngs-* >/dev/null 2>&1; then echo "FAIL export wrote beside the folder"; fail=1; else echo "ok   nothing beside the folder"; fi
expect "export into a folder named with a slash is made" 0 "made/shell32-4-9-16x16.png$" -- "$tool" export "$wine32/shell32.dll,-4" "$tmp/made/"
expect "export with a prefix in a missing folder" 0 "deep/er/opt-0-256x256.png$" -- "$tool" export "$wine32/shell32.dll,idi_shell_options" "$tmp/deep/er/opt"
expect "extract one icon into an existing folder" 0 "pngs/005-4.ico: 10 images" -- "$tool" extract "$wine32/shell32.dll" 5 "$tmp/pngs"
same "the icon in the folder is the group" "$tmp/pngs/005-4.ico" "$tmp/by_position.ico"

# Cursors: group cursors of a library and cursor files, hot spots shown and kept.
user32="$wine32/user32.dll"
expect "list shows the group cursors" 0 '^group cursors: 28$' -- "$tool" list "$user32"
expect "list of one group cursor shows hot spots" 0 'image 0: 64x64, 32 bits, bitmap, 16936 bytes, hot spot 7,18$' -- "$tool" list "$user32,-32513" --cursor
expect "list --json of a cursor" 0 '^\{"cursor":1,"name":"#32513","image":2,"width":32,"height":32,"bits":32,"form":"bitmap","bytes":4264,"hot_x":3,"hot_y":9\}$' -- "$tool" list "$user32,-32513" --cursor --json
expect "a cursor that is not there" 1 'has no cursor with id 1$' -- "$tool" list "$user32,-1" --cursor
expect "extract a group cursor" 0 'ibeam.cur: 6 images' -- "$tool" extract "$user32,-32513" "$tmp/ibeam.cur" --cursor
expect "list of a cursor file" 0 '^cursor file: 6 images$' -- "$tool" list "$tmp/ibeam.cur"
expect "the cursor file keeps the hot spots" 0 'image 5: 32x32, 1 bits, bitmap, 304 bytes, hot spot 3,9$' -- "$tool" list "$tmp/ibeam.cur"
if command -v icotool >/dev/null; then
  expect "icotool reads the hot spots" 0 '^--cursor --index=1 --width=64 --height=64 --bit-depth=32 --palette-size=0 --hotspot-x=7 --hotspot-y=18$' -- icotool -l "$tmp/ibeam.cur"
fi
"$tool" extract "$tmp/ibeam.cur" "$tmp/copy.cur" >/dev/null
same "a cursor file is copied whole" "$tmp/ibeam.cur" "$tmp/copy.cur"
expect "export of a cursor file shows the hot spot" 0 'cur-0-64x64.png \(hot spot 7,18\)$' -- "$tool" export "$tmp/ibeam.cur" "$tmp/cur"
if [ -x /usr/bin/convert ]; then
  /usr/bin/convert "$tmp/ibeam.cur[2]" -depth 8 rgba:"$tmp/want" 2>/dev/null
  /usr/bin/convert "$tmp/cur-2-32x32.png" -depth 8 rgba:"$tmp/got" 2>/dev/null
  same "an exported cursor image equals ImageMagick's reading" "$tmp/want" "$tmp/got"
fi
expect "export a group cursor" 0 'gc-5-32x32.png \(hot spot 3,9\)$' -- "$tool" export "$user32,-32513" "$tmp/gc" --cursor
expect "extract --all writes the cursors too" 0 '7 of 7 icons and 28 of 28 cursors written' -- "$tool" extract --all "$user32" "$tmp/u32"
same "extract --all names cursors by position and name" "$tmp/ibeam.cur" "$tmp/u32/001-32513.cur"

# The native tool sends Windows commands to the wrapper.
expect "set natively names the wrapper" 2 'only the Windows pdltool.exe has it' -- "$tool" set x y
expect "the wrapper is named" 2 'tools/pdltool.sh set' -- "$tool" set x y
expect "help names the Windows commands" 0 '^Windows objects \(.*set.*\): tools/pdltool.sh' -- "$tool" --help
# Commands of two words are named as they are typed.
expect "save-set natively names the wrapper" 2 'tools/pdltool.sh save-set' -- "$tool" save-set x
expect "load-set natively names the wrapper" 2 'tools/pdltool.sh load-set' -- "$tool" load-set x
expect "help names them as they are typed" 0 '^Windows objects \(.* load-set .* save-set .*\)' -- "$tool" --help
exit $fail
