#!/usr/bin/env bash
# Clones a prepared prefix. The system folders' binaries are hard-linked (nothing
# writes them); every other file is copied so that a test never changes the template.
set -eu
src="$1" dst="$2"
mkdir -p "$dst"
cd "$src"
find . -type f ! \( \( -path './drive_c/windows/system32/*' -o -path './drive_c/windows/syswow64/*' -o -path './drive_c/windows/system/*' \) \
  \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx' \
     -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' -o -iname '*.vxd' \
     -o -iname '*.nls' -o -iname '*.mui' -o -iname '*.ds' -o -iname '*.tsp' -o -iname '*.msstyles' \) \) \
  -print0 | tar --null -cf - -T - | (cd "$dst" && tar -xpf -)
cp -aln "$src/." "$dst/"
