#!/usr/bin/env bash
# Where a 64-bit module finds the 32-bit programs (the panel it starts): beside
# itself, in the folder above (a per-user "x64" folder), or in the folder of the
# same name in the 32-bit program folder; its own folder when none holds the panel.
#   programs_folder.sh VERSION PROBE.exe
set -u
version="$1" probe="$2"
run="${PDL_SOURCE_DIR:?}/tests/wine/wine-run.sh"
name="x64_programs_folder_$version"
w() { PDL_WINE_RUN_QUIET=1 "$run" --prefix "$name" --version "$version" -- "$@"; }
w cmd /c exit 0 </dev/null >/dev/null 2>&1 # the session's prefix
drive="${PDL_WINE_ROOT:?}/p/$name/drive_c"
place() { # PROBE_FOLDER [PANEL_FOLDER]
  mkdir -p "$drive/$1" && cp "$probe" "$drive/$1/probe.exe"
  [ -n "${2:-}" ] && mkdir -p "$drive/$2" && printf 'x' >"$drive/$2/pdlpanel.exe"
  return 0
}
status=0
check() { # PROBE_FOLDER EXPECTED
  local got
  got="$(w "C:\\$(echo "$1" | tr / '\\')\\probe.exe" </dev/null | tr -d '\r')"
  if [ "$got" != "$2" ]; then
    echo "from $1: $got, expected $2" >&2
    status=1
  fi
}
place "Program Files/Probe A" "Program Files/Probe A"
check "Program Files/Probe A" 'C:\Program Files\Probe A'
place "users/probe/Probe B/x64" "users/probe/Probe B"
check "users/probe/Probe B/x64" 'C:\users\probe\Probe B'
place "Program Files/Probe C" "Program Files (x86)/Probe C"
check "Program Files/Probe C" 'C:\Program Files (x86)\Probe C'
place "Program Files/Probe D"
check "Program Files/Probe D" 'C:\Program Files\Probe D'
[ $status = 0 ] && echo "the programs' folder is found in each place"
exit $status
