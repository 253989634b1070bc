#!/usr/bin/env bash
# Runs the README's test command in N clean clones of the current commit side by
# side, optionally with a busy loop on every core, and reports which tests failed
# in which clone. Shows whether the suite holds on a loaded (or small) machine.
#
#   tools/clones.sh [-n N] [--busy] [--rounds R] [--cpus LIST] [--limit MIN]
#                   [--dir DIR] [--keep] [-- ctest args...]
#
#   -n N         clones side by side (3)
#   --busy       one busy loop per core while the clones run (a machine several
#                times slower)
#   --rounds R   rounds, each with fresh clones (1); the exit code is 0 only when
#                every clone of every round was green
#   --cpus LIST  each clone runs under `taskset -c LIST` (e.g. 0,1: a two-core machine)
#   --limit MIN  a clone that takes longer is reported as over the limit
#   --dir DIR    where the clones go (/tmp/pdl-clones); a round's clones are removed
#                after it unless --keep, their logs are kept in DIR/logs
#   -- ARGS      passed to tools/test.sh (ctest arguments, e.g. -R panel)
#
# PDL_JOBS, when set, is passed on (otherwise each run picks its own job count).
# The report (DIR/report.txt) names for each clone its time, its result and the
# failed tests by tree, and for the round the machine's load and lowest free memory.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
count=3 busy=0 rounds=1 cpus="" limit=0 dir="/tmp/pdl-clones" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) count="$2"; shift 2 ;;
    --busy) busy=1; shift ;;
    --rounds) rounds="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --limit) limit="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; break ;;
    -h | --help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "clones: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

commit="$(git -C "$top" rev-parse HEAD)" || exit 2
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "clones: the work tree has uncommitted changes; the clones test commit ${commit:0:10} without them" >&2
fi
mkdir -p "$dir/logs" || exit 2
report="$dir/report.txt"
# Installing is done once, before the clones start: several package managers at
# once would wait on each other's lock.
"$top/tools/setup.sh" || exit 2

busy_pids=()
sampler=""
stop_helpers() {
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null; done
  busy_pids=()
  [ -n "$sampler" ] && kill "$sampler" 2>/dev/null
  sampler=""
}
trap 'stop_helpers; exit 130' INT TERM
trap stop_helpers EXIT

say() { echo "$*" | tee -a "$report"; }

# Failed tests of one clone's log, as "tree: name" lines. ctest lists them after
# "The following tests FAILED:"; the tree is the last "== " heading before.
failed_tests() {
  awk '
    /^== native tests/ { tree = "native" }
    /^== fuzz targets/ { tree = "fuzz" }
    /^== Windows tests/ { tree = "win32" }
    /^== 64-bit Windows tests/ { tree = "win64" }
    /^The following tests FAILED:/ { inlist = 1; next }
    inlist && /^[[:space:]]+[0-9]+ - / {
      line = $0; sub(/^[[:space:]]+[0-9]+ - /, "", line); print tree ": " line; next }
    inlist { inlist = 0 }
  ' "$1"
}

all_green=1
for round in $(seq 1 "$rounds"); do
  stamp="$(date +%Y%m%d-%H%M%S)"
  say "== round $round of $rounds: $count clone(s) of ${commit:0:10}, $(date '+%F %T')"
  say "   busy loops: $([ $busy = 1 ] && echo "one per core ($(nproc --all))" || echo none)," \
    "cpus: ${cpus:-all}, PDL_JOBS: ${PDL_JOBS:-unset}, test args: ${*:-none}"
  say "   before: load $(cut -d' ' -f1-3 /proc/loadavg), $(awk '/MemAvailable/ {printf "%.1f GB available", $2/1048576}' /proc/meminfo)"
  rm -rf "$dir/round"
  mkdir -p "$dir/round"
  for i in $(seq 1 "$count"); do
    git clone -q --no-checkout "$top" "$dir/round/c$i" &&
      git -C "$dir/round/c$i" checkout -q --detach "$commit" || { say "clones: cloning failed"; exit 2; }
  done

  # The lowest free memory seen during the round.
  minfile="$dir/round/min-available"
  (
    low=""
    while :; do
      now="$(awk '/MemAvailable/ {print $2}' /proc/meminfo)"
      if [ -z "$low" ] || [ "$now" -lt "$low" ]; then low="$now"; echo "$low" >"$minfile"; fi
      sleep 5
    done
  ) &
  sampler=$!
  if [ $busy = 1 ]; then
    for _ in $(seq 1 "$(nproc --all)"); do
      (while :; do :; done) &
      busy_pids+=($!)
    done
  fi

  start=$(date +%s)
  pids=()
  for i in $(seq 1 "$count"); do
    (
      cd "$dir/round/c$i" || exit 2
      began=$(date +%s)
      if [ -n "$cpus" ]; then
        taskset -c "$cpus" tools/test.sh "$@" </dev/null >"$dir/round/c$i.log" 2>&1
      else
        tools/test.sh "$@" </dev/null >"$dir/round/c$i.log" 2>&1
      fi
      rc=$?
      echo "$rc $(($(date +%s) - began))" >"$dir/round/c$i.result"
    ) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  stop_helpers
  elapsed=$(($(date +%s) - start))

  round_green=1
  for i in $(seq 1 "$count"); do
    log="$dir/round/c$i.log"
    cp "$log" "$dir/logs/$stamp-round$round-c$i.log"
    read -r rc took <"$dir/round/c$i.result" 2>/dev/null || { rc=2; took=0; }
    over=""
    [ "$limit" -gt 0 ] && [ "$took" -gt $((limit * 60)) ] && over=", over the ${limit}-minute limit"
    counts="$(grep -E '^[0-9]+% tests passed' "$log" | sed -E 's/^([0-9]+)% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2 of \3 failed/' | paste -sd '/' -)"
    if [ "$rc" = 0 ] && [ -z "$over" ]; then
      say "   clone $i: green in $((took / 60))m$((took % 60))s (failed per tree native/fuzz/win32/win64: ${counts:-?})"
    else
      round_green=0
      say "   clone $i: FAILED (exit $rc) in $((took / 60))m$((took % 60))s$over (per tree: ${counts:-no test summary, see the log})"
      failed_tests "$log" | sed 's/^/      /' | tee -a "$report"
    fi
  done
  low="$(cat "$minfile" 2>/dev/null || echo 0)"
  say "   round: $((elapsed / 60))m$((elapsed % 60))s, after: load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "lowest available $(awk -v k="$low" 'BEGIN {printf "%.1f GB", k/1048576}'), logs $dir/logs/$stamp-round$round-c*.log"
  [ $round_green = 1 ] && say "   round $round: all green" || { say "   round $round: failures"; all_green=0; }
  [ $keep = 1 ] || rm -rf "$dir/round"
done
exit $((1 - all_green))
