#!/usr/bin/env bash
# Builds every tree (native cores, fuzz targets, the 64-bit shell-side deliverables,
# the 32-bit Windows deliverables and what ships) and runs every test.
# Usage: tools/test.sh [ctest args...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh"
# The run fits the machine: PDL_JOBS, or one job per core but no more than free
# memory holds: 1.5 GB a compiler job, 768 MB a test job (a Windows test with its
# Wine processes peaks near 350 MB).
build_jobs="$("$top/tools/jobs.sh" 1536)"
jobs="$("$top/tools/jobs.sh" 768)"
available_mb="$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)"
# Tests that declare what they may use (fuzz runs, large pictures: MEMORY_MB) are
# started only while their sum stays within a third of the free memory, so that
# three runs side by side still fit; each such test is also capped at its figure.
budget_mb=$((available_mb / 3))
[ "$budget_mb" -ge 2048 ] || budget_mb=2048
resources() { # TREE: the budget as a ctest resource file of that tree
  local file="$top/build/$1/pdl-resources.json"
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"memory": [{"id": "0", "slots": %d}]}]}\n' \
    "$budget_mb" >"$file"
  echo "$file"
}
echo "== $build_jobs build jobs, $jobs test jobs ($(nproc) cores, ${available_mb} MB free; tests with a memory figure share ${budget_mb} MB)"

cmake -S "$top" -B "$top/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build/native" -j "$build_jobs"
if command -v clang++ >/dev/null; then
  cmake -S "$top" -B "$top/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPDL_FUZZ=ON >/dev/null
  cmake --build "$top/build/fuzz" -j "$build_jobs" --target pdl_fuzzers
fi
# The 64-bit tree first: the 32-bit tree's setup ships its libraries too.
cmake -S "$top" -B "$top/build/win64" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-x86_64.cmake" \
  -DPDL_WIN32_BINARY_DIR="$top/build/win32" >/dev/null
cmake --build "$top/build/win64" -j "$build_jobs"
cmake -S "$top" -B "$top/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake" \
  -DPDL_WIN64_BINARY_DIR="$top/build/win64" >/dev/null
cmake --build "$top/build/win32" -j "$build_jobs"

status=0
echo "== native tests"
(cd "$top/build/native" && ctest -j "$jobs" --resource-spec-file "$(resources native)" --output-on-failure "$@") || status=1
if [ -d "$top/build/fuzz" ]; then
  echo "== fuzz targets (short runs)"
  (cd "$top/build/fuzz" && ctest -j "$jobs" --resource-spec-file "$(resources fuzz)" --output-on-failure -L fuzz "$@") || status=1
fi
echo "== Windows tests under Wine"
(cd "$top/build/win32" && ctest -j "$jobs" --resource-spec-file "$(resources win32)" --output-on-failure "$@") || status=1
echo "== 64-bit Windows tests under Wine (64-bit prefixes)"
(cd "$top/build/win64" && ctest -j "$jobs" --resource-spec-file "$(resources win64)" --output-on-failure "$@") || status=1
exit $status
