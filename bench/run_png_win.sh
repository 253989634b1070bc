#!/usr/bin/env bash
# The PNG benchmark of the Windows build under Wine: set-up (bench/setup.sh,
# which also builds libpng and spng with the product's mingw compiler and
# flags), a mingw tree of its own with the product's build type, then
# bench_png.exe in a Wine prefix of that tree, pinned to the cores given
# (default: the last one), its table on standard output.
# Usage: bench/run_png_win.sh [CPU-LIST] [bench_png options...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cpus="${1:-$(( $(nproc) - 1 ))}"
[ $# -gt 0 ] && shift
data="$top/build/bench-data"
tree="$top/build/bench-win32"
"$top/tools/setup.sh" >&2
"$top/bench/setup.sh" "$data" >&2
cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake" -DPDL_BENCH=ON \
  -DPDL_BENCH_DATA="$data" >&2
cmake --build "$tree" -j"${PDL_JOBS:-4}" --target bench_png >&2
mkdir -p "$data/generated"
if [ ! -f "$data/generated/generated-rgb-4.2mp.png" ]; then
  cmake -S "$top" -B "$top/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDL_BENCH=ON \
    -DPDL_BENCH_DATA="$data" >&2
  cmake --build "$top/build/bench" -j"${PDL_JOBS:-4}" --target bench_pictures >&2
  "$top/build/bench/bench/bench_pictures" --write-generated "$data/generated"
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); cores $cpus of $(nproc)" >&2
PDL_WINE_ROOT="$tree/bench-wine" taskset -c "$cpus" "$top/tests/wine/wine-run.sh" \
  --prefix png_bench --version winxp -- "$tree/bench/bench_png.exe" "$@" \
  "Z:$data/pictures" "Z:$data/generated" | grep -v '^libpng warning'
PDL_WINE_ROOT="$tree/bench-wine" "$top/tests/wine/display.sh" stop >/dev/null 2>&1 || true
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
