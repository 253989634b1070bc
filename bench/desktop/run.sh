#!/usr/bin/env bash
# Runs desktop_anim_bench under Wine on a display of its own.
#   bench/desktop/run.sh [seconds] [frames] [rate] [icons]   (after tools/test.sh built build/win32)
set -eu
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$top/build/win32"
export PDL_WINE_ROOT="$build/wine" PDL_SOURCE_DIR="$top" PDL_BINARY_DIR="$build"
"$top/tests/wine/display.sh" start
"$top/tests/wine/wine-run.sh" --prefix desktop_anim_bench --version winxp -- \
  "$build/bench/desktop/desktop_anim_bench.exe" "$@"
