#!/usr/bin/env bash
# Builds the Windows deliverables and runs the product under Wine.
# Until the control panel exists this classifies the object given as the argument
# (a path or a special folder such as ::{645FF040-5081-101B-9F08-00AA002F954E}).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh"
build="$top/build/win32"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
export PDL_WINE_ROOT="$build/wine"
"$top/tests/wine/display.sh" start
trap '"$top/tests/wine/display.sh" stop' EXIT
"$top/tests/wine/wine-run.sh" --prefix run --version "${PDL_WINDOWS_VERSION:-winxp}" -- \
  "$build/tools/pdltool/pdltool.exe" classify "${1:-C:\\windows\\notepad.exe}"
