#!/usr/bin/env bash
# pdltool decode and convert from outside: decoded pictures equal ImageMagick's
# reading of the same files, icons have the two images asked for, bad input
# fails with a message and a non-zero exit.
set -u
pdltool="$1" src="$2"
convert=/usr/bin/convert identify=/usr/bin/identify
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { if ! "$@"; then echo "FAILED: $*"; fail=1; fi; }

if [ -x "$convert" ]; then
  # Opaque pictures of every color type: ImageMagick's reading of the PNG and of our BMP.
  # (16-bit files are left out: ImageMagick rounds to 8 bits, the engine keeps the high byte.)
  for f in basn0g08 basn2c08 basn3p08 basn0g04 basi3p02 s09n3p02 f04n2c08 basn0g01; do
    "$pdltool" decode "$src/tests/data/pngsuite/$f.png" "$tmp/$f.bmp" >/dev/null || { echo "FAILED: decode $f"; fail=1; continue; }
    "$convert" "$src/tests/data/pngsuite/$f.png" -set colorspace sRGB -depth 8 rgb:"$tmp/want" 2>/dev/null
    "$convert" "$tmp/$f.bmp" -set colorspace sRGB -depth 8 rgb:"$tmp/got" 2>/dev/null
    check cmp -s "$tmp/want" "$tmp/got"
  done
  "$pdltool" convert "$src/tests/data/pngsuite/basn6a08.png" "$tmp/a.ico" --large 48 --depth 32 >/dev/null
  check test "$("$identify" -format '%w,' "$tmp/a.ico")" = "16,48,"
  "$pdltool" convert "$src/tests/data/pngsuite/basn2c08.png" "$tmp/b.ico" --depth 24 >/dev/null
  check test "$("$identify" -format '%w,' "$tmp/b.ico")" = "16,32,"
fi

# Exit codes and messages.
expect_exit() { want="$1"; shift; "$pdltool" "$@" >/dev/null 2>"$tmp/err"; got=$?;
  if [ "$got" != "$want" ]; then echo "FAILED: pdltool $* exited $got, wanted $want"; fail=1; fi
  if [ "$want" != 0 ] && [ ! -s "$tmp/err" ]; then echo "FAILED: pdltool $* said nothing"; fail=1; fi; }
expect_exit 0 decode --help
expect_exit 0 convert --help
expect_exit 2 decode "$src/tests/data/pngsuite/basn2c08.png"
expect_exit 2 convert a.png b.ico --frobnicate
expect_exit 2 convert a.png b.ico --large x
expect_exit 1 decode "$tmp/missing.png" "$tmp/x.bmp"
expect_exit 1 decode "$src/tests/data/pngsuite/xs1n0g01.png" "$tmp/x.bmp"
expect_exit 1 decode "$src/tests/data/pngsuite/PngSuite.README" "$tmp/x.bmp"
expect_exit 1 convert "$src/tests/data/pngsuite/basn2c08.png" "$tmp/x.ico" --depth 16
expect_exit 1 convert "$src/tests/data/pngsuite/basn2c08.png" "$tmp/x.ico" --large 300
expect_exit 1 convert "$src/tests/data/pngsuite/basn2c08.png" "$tmp/nofolder/x.ico"
# A picture over the size limits says so, rather than that it is damaged.
python3 - "$tmp/huge.png" <<'PY'
import struct, sys, zlib
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
ihdr = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IEND", b""))
PY
expect_exit 1 decode "$tmp/huge.png" "$tmp/x.bmp"
check grep -q "too large (100000 x 100000 pixels" "$tmp/err"
head -c 40 "$src/tests/data/pngsuite/basn2c08.png" >"$tmp/cut.png"
expect_exit 1 decode "$tmp/cut.png" "$tmp/x.bmp"
check grep -q "damaged or unsupported" "$tmp/err"
# The written file is the decoded picture: headers and then its rows.
"$pdltool" decode "$src/tests/data/pngsuite/basn6a08.png" "$tmp/a.bmp" >/dev/null
check test "$(stat -c %s "$tmp/a.bmp")" = $((54 + 32 * 32 * 4))
exit $fail
