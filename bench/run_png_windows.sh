#!/usr/bin/env bash
# The extension's PNG road in both Windows builds: bench/png_windows's program of
# the 32-bit tree (i686) and of the 64-bit tree (x86_64), each with the vector
# forms the engine chooses at run time (named in the table's head), decode the
# bench pictures into DIB sections under Wine, in a 32-bit and a 64-bit prefix,
# pinned to one core. The two builds take turns (three turns each; per picture the
# best of their medians), so that the machine's load falls on both alike. Prints
# one Markdown table. Not part of the test run.
#   bench/run_png_windows.sh [CPU]     (after tools/test.sh built both trees)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cpu="${1:-0}"
work="$top/build/bench-data"
"$top/bench/pictures.sh" "$work" >/dev/null
root="$top/build/bench-wine"
export PDL_WINE_ROOT="$root" PDL_WINE_RUN_QUIET=1
"$top/tests/wine/display.sh" start
trap '"$top/tests/wine/display.sh" stop' EXIT
files=()
for f in "$work"/pictures/*.png; do files+=("Z:$(echo "$f" | tr / '\\')"); done
out="$(mktemp -d)"
for turn in 1 2 3; do
  for width in 32 64; do
    arch=win32
    [ "$width" = 64 ] && arch=win64
    PDL_WINE_ARCH=$arch taskset -c "$cpu" "$top/tests/wine/wine-run.sh" --prefix "png_$width" \
      --version winxp -- "$top/build/win$width/bench/pdl_png_width_bench.exe" --rounds 7 \
      "${files[@]}" </dev/null | tr -d '\r' >"$out/$width.$turn"
  done
done
python3 - "$out" <<'PY'
import collections, glob, os, sys
out = sys.argv[1]
best = collections.defaultdict(dict)
size = {}
level = {}
for path in glob.glob(os.path.join(out, "*.*")):
    width = os.path.basename(path).split(".")[0]
    for line in open(path):
        parts = line.rstrip("\n").split("\t")
        if len(parts) == 2 and parts[0] == "level":
            level[width] = parts[1]
        if len(parts) != 3:
            continue
        name, dims, ms = parts
        size[name] = dims
        t = float(ms)
        best[name][width] = min(t, best[name].get(width, t))
print(f"| case | picture | 32-bit build (i686, {level.get('32', '?')}) | "
      f"64-bit build (x86_64, {level.get('64', '?')}) | 64 / 32 |")
print("|---|---|---|---|---|")
for name in sorted(best):
    a, b = best[name].get("32"), best[name].get("64")
    if a is None or b is None:
        continue
    print(f"| {name[:-4]} | {size[name]} | {a:.2f} | {b:.2f} | **{b / a:.2f}** |")
PY
rm -rf "$out"
