#!/usr/bin/env bash
# Builds both trees (native cores, Windows deliverables) and runs every test.
# Usage: tools/test.sh [ctest args...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh"
# PDL_JOBS, or the cores that free memory allows.
jobs="$("$top/tools/jobs.sh")"

cmake -S "$top" -B "$top/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build/native" -j "$jobs"
if command -v clang++ >/dev/null; then
  cmake -S "$top" -B "$top/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPDL_FUZZ=ON >/dev/null
  cmake --build "$top/build/fuzz" -j "$jobs" --target pdl_fuzzers
fi
cmake -S "$top" -B "$top/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$top/build/win32" -j "$jobs"

status=0
echo "== native tests"
(cd "$top/build/native" && ctest -j "$jobs" --output-on-failure "$@") || status=1
if [ -d "$top/build/fuzz" ]; then
  echo "== fuzz targets (short runs)"
  (cd "$top/build/fuzz" && ctest -j "$jobs" --output-on-failure -L fuzz "$@") || status=1
fi
echo "== Windows tests under Wine"
(cd "$top/build/win32" && ctest -j "$jobs" --output-on-failure "$@") || status=1
exit $status
