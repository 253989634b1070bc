#!/usr/bin/env bash
# tools/run.sh --appearance: the Appearance dialog for a Unix path with spaces and
# for a Windows path, two runs side by side, each in a prefix of its own that goes
# when it ends, and the other run still up then. Screenshot run_appearance.png.
#   run_script_test.sh SOURCE_DIR
set -u
src="$1"
tmp="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }
export PDL_RUN_BUILT=1 PDL_PRIVATE_DISPLAY=1
root="$src/build/win32/wine-run"

# Starts a run in the background; its output goes to $tmp/$1.out.
start() {
  local out="$tmp/$1.out"
  shift
  "$src/tools/run.sh" "$@" >"$out" 2>&1 &
  pids+=($!)
  started=$!
}
# Until the run's output holds the line (a minute and more means hung), or it ends.
wait_line() {
  for _ in $(seq 1 1800); do
    grep -q -- "$2" "$tmp/$1.out" && return 0
    kill -0 "$3" 2>/dev/null || { grep -q -- "$2" "$tmp/$1.out"; return; }
    sleep 0.1
  done
  return 1
}

start windows --appearance 'C:\windows'
windows=$started
check "a Windows path opens its dialog" 'wait_line windows "screenshot: .*run_appearance.png" $windows'
mkdir "$tmp/a folder with spaces"
cd "$tmp" # a Unix path as typed in the folder that holds it
start unix --appearance "a folder with spaces"
cd - >/dev/null
unix=$started
check "a relative Unix path with spaces opens its dialog" 'wait_line unix "screenshot: .*run_appearance.png" $unix'
check "the path was handed over as Wine names it" 'grep -q "for Z:.*a folder with spaces on display" "$tmp/unix.out"'
check "each run has a prefix of its own" '[ -d "$root/p/run-$windows" ] && [ -d "$root/p/run-$unix" ]'
kill "$windows"
wait "$windows" 2>/dev/null
check "the prefix of an ended run goes" '[ ! -e "$root/p/run-$windows" ]'
check "the other run goes on" 'kill -0 "$unix" 2>/dev/null && [ -d "$root/p/run-$unix" ]'
kill "$unix"
wait "$unix" 2>/dev/null
check "and goes when it ends" '[ ! -e "$root/p/run-$unix" ]'
mkdir -p "$tmp/none"
start missing --appearance "$tmp/none/not here"
check "an object that is not there is said so" 'wait_line missing "no Appearance dialog for Z:" $started'
check "the screenshot is kept" '[ -s "$src/build/win32/artifacts/run_appearance.png" ]'
exit $fail
