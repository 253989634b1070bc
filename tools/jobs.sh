#!/usr/bin/env bash
# Prints how many build jobs to run: PDL_JOBS when it is set, otherwise one a core
# but no more than the memory free now allows (about 1.5 GB a compiler job, which
# the largest sources take with debug information), and at least one.
set -eu
if [ -n "${PDL_JOBS:-}" ]; then
  echo "$PDL_JOBS"
  exit 0
fi
cores="$(nproc)"
free_kb="$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)"
by_memory=$((free_kb / (1536 * 1024)))
jobs=$((cores < by_memory ? cores : by_memory))
echo $((jobs > 0 ? jobs : 1))
