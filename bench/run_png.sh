#!/usr/bin/env bash
# The PNG benchmark from scratch: set-up (bench/setup.sh), the benchmark tree,
# the generated cases, then bench_png over every picture, pinned to the cores
# given (default: the last two; choose quiet ones), its table on standard output.
# Usage: bench/run_png.sh [CPU-LIST] [bench_png options...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cpus="${1:-$(( $(nproc) - 2 ))-$(( $(nproc) - 1 ))}"
[ $# -gt 0 ] && shift
data="$top/build/bench-data"
"$top/bench/setup.sh" "$data" >&2
cmake -S "$top" -B "$top/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDL_BENCH=ON \
  -DCMAKE_CXX_FLAGS=-march=native -DCMAKE_C_FLAGS=-march=native -DPDL_BENCH_DATA="$data" >&2
cmake --build "$top/build/bench" -j"${PDL_JOBS:-4}" --target bench_png bench_pictures >&2
mkdir -p "$data/generated"
[ -f "$data/generated/generated-rgb-4.2mp.png" ] ||
  "$top/build/bench/bench/bench_pictures" --write-generated "$data/generated"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); cores $cpus of $(nproc)" >&2
taskset -c "$cpus" "$top/build/bench/bench/bench_png" "$@" "$data/pictures" "$data/generated"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
