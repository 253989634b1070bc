#!/usr/bin/env bash
# Prints how many jobs to run: PDL_JOBS when it is set, otherwise one a core but
# no more than the memory free now allows at MB a job (default 1536: the largest
# sources take about that to compile with debug information), and at least one.
# Usage: tools/jobs.sh [MB]
set -eu
if [ -n "${PDL_JOBS:-}" ]; then
  echo "$PDL_JOBS"
  exit 0
fi
per_job_mb="${1:-1536}"
cores="$(nproc)"
free_kb="$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)"
by_memory=$((free_kb / (per_job_mb * 1024)))
jobs=$((cores < by_memory ? cores : by_memory))
echo $((jobs > 0 ? jobs : 1))
