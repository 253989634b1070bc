#!/usr/bin/env bash
# Every stored record one process hands another, written by one width and read by
# the other in a 64-bit prefix: the desktop options, a program's icon record and a
# journal line, through the product's own writers and readers (pdl_layout_probe).
#   layout_cross_width.sh VERSION
set -u
version="$1"
run="${PDL_SOURCE_DIR:?}/tests/wine/wine-run.sh"
narrow="${PDL_WIN32_BINARY_DIR:?}/tests/fixtures/layout_probe/pdl_layout_probe.exe"
wide="${PDL_BINARY_DIR:?}/tests/fixtures/layout_probe/pdl_layout_probe.exe"
[ -f "$narrow" ] || { echo "no 32-bit probe at $narrow (build the 32-bit tree)" >&2; exit 1; }
program='C:\Program Files\Probe Tool\probe tool.exe'
icon='C:\users\probe\sysicon7.ico'
status=0
for way in "$narrow:$wide:32-to-64" "$wide:$narrow:64-to-32"; do
  IFS=: read -r writer reader name <<<"$way"
  w() { PDL_WINE_RUN_QUIET=1 "$run" --prefix "x64_layout_${name}_$version" --version "$version" -- "$@"; }
  if ! w "$writer" write "$program" "$icon" </dev/null; then
    echo "$name: the writer failed" >&2
    status=1
    continue
  fi
  if w "$reader" read "$program" "$icon" </dev/null; then
    echo "$name: every record reads as written"
  else
    echo "$name: the reader differs" >&2
    status=1
  fi
done
exit $status
