# What the installer tests compare: the whole registry (HKLM and HKCU) as reg.exe
# exports it, without the Wine noise reg_filter.py names, and the prefix's files.
# Sourced; needs w (runs a Windows program in the prefix), $prefix and $work.
snapshot_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

snapshot() {
  local tag="$1"
  for key in HKLM HKCU; do
    w reg export "$key" "C:\\snap.reg" /y >/dev/null 2>&1 </dev/null
    python3 "$snapshot_here/reg_filter.py" "$prefix/drive_c/snap.reg" >>"$work/$tag.reg"
    rm -f "$prefix/drive_c/snap.reg"
  done
  # Files, with sizes, and folders (an empty one left behind is one too many); the
  # prefix's temporary folders and Wine's own files left out, and the folder of
  # sample files the first use (pdltool set) puts in the user's documents: they
  # are the user's now, and an uninstaller keeps the user's documents.
  (cd "$prefix/drive_c" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune \
    -o -path './users/*/Documents/Icons and Cursors' -prune \
    -o -path './users/*/My Documents/Icons and Cursors' -prune \
    -o -path './users/*/AppData/Local/Temp' -prune -o -path './users/*/Local Settings' -prune \
    -o -name snap.reg -prune -o -type f -printf '%p %s\n' -o -type d -printf '%p/\n' |
    sort) >"$work/$tag.files"
}

# Says what differs between two snapshots; false when anything does.
compare_snapshots() {
  local before="$1" after="$2" status=0
  if ! diff -u "$work/$before.reg" "$work/$after.reg" >"$work/reg.diff"; then
    echo "the registry differs after the uninstall:" >&2
    head -80 "$work/reg.diff" >&2
    status=1
  fi
  if ! diff -u "$work/$before.files" "$work/$after.files" >"$work/files.diff"; then
    echo "the files differ after the uninstall:" >&2
    head -40 "$work/files.diff" >&2
    status=1
  fi
  [ $status = 0 ] && echo "($(wc -l <"$work/$before.reg") registry lines, $(wc -l <"$work/$before.files") files compared)"
  return $status
}
