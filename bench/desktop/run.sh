#!/usr/bin/env bash
# Runs desktop_anim_bench under Wine, on an X server and a Wine server of its
# own, and measures between the program's BEGIN and END lines the CPU time of
# every process the animation costs: the Wine processes of the bench's prefix
# (the desktop host, Wine's desktop process, its services, a timer loop), the
# Wine server and the X server. The bench program itself is left out; it only
# sleeps while a case is measured.
#   bench/desktop/run.sh [--seconds S] [--rounds R] [--frames N] [--only ID]...
# (after tools/test.sh built build/win32). Prints each round, then the median
# of every case per process group, in % of one core.
set -eu
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$top/build/win32"
export PDL_WINE_ROOT="$build/wine" PDL_SOURCE_DIR="$top" PDL_BINARY_DIR="$build"
name=desktop_anim_bench
bench="$build/bench/desktop/desktop_anim_bench.exe"

# The prefix, made the harness's way; then a session of the bench's own.
"$top/tests/wine/wine-run.sh" --prefix "$name" --version winxp -- "$bench" --prepare >/dev/null 2>&1
# No menu builder: Wine starts one for every shortcut put on the desktop.
export WINEPREFIX="$PDL_WINE_ROOT/p/$name" WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineserver -k >/dev/null 2>&1 || true
wineserver -w
. "$top/tests/wine/xvfb.sh"
start_xvfb || echo "desktop bench: Xvfb did not start" >&2
xvfb=$xvfb_pid
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 1' INT TERM
results="$(mktemp)"

# "pid group" of every process the animation may cost: the X server and the
# processes of the bench's Wine prefix (one grep over every environment).
members() {
  echo "$xvfb X-server"
  local f pid comm group
  for f in $(grep -lzx -- "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${f#/proc/}"
    pid="${pid%/environ}"
    [ "$pid" = "$xvfb" ] && continue
    comm="$(cat "/proc/$pid/comm" 2>/dev/null)" || continue
    case "$comm" in
      desktop_anim_be*) continue ;; # the bench program, asleep while measured
      wineserver*) group=wineserver ;;
      pdl_desktop_hos*) group=host ;;
      desktop_timer_l*) group=timer-loop ;;
      explorer.exe) group=wine-desktop ;;
      *.exe | *.ex | *.e | winemenubuild*) group=other-wine ;; # names cut at 15 characters
      *) continue ;; # this script's own pipeline
    esac
    echo "$pid $group"
  done
}

# "pid nanoseconds" on a CPU, every thread of each process (a thread that ends
# meanwhile is left out).
sample() {
  local pid t ns rest
  for pid in "$@"; do
    for t in /proc/"$pid"/task/*/schedstat; do
      read -r ns rest 2>/dev/null <"$t" && echo "$pid $ns"
    done
  done | awk '{ ns[$1] += $2 } END { for (i in ns) printf "%s %.0f\n", i, ns[i] }'
}

groups="host timer-loop wineserver X-server wine-desktop other-wine"
declare -A start_ns group_of
t0=0
wine "$bench" "$@" 2>&1 | stdbuf -oL tr -d '\r' | while IFS= read -r line; do
  case "$line" in
    BEGIN\ *)
      start_ns=()
      group_of=()
      while read -r pid group; do
        group_of[$pid]=$group
      done < <(members)
      t0=$(date +%s%N)
      while read -r pid ns; do
        start_ns[$pid]=$ns
      done < <(sample "${!group_of[@]}")
      if [ -n "${PDL_BENCH_DEBUG:-}" ]; then
        for pid in "${!group_of[@]}"; do echo "  $pid ${group_of[$pid]} $(cat /proc/$pid/comm 2>/dev/null)"; done
      fi
      ;;
    END\ *)
      t1=$(date +%s%N)
      declare -A used=()
      while read -r pid ns; do
        [ -n "${start_ns[$pid]:-}" ] || continue
        [ "$ns" -ge "${start_ns[$pid]}" ] || continue # a pid used again
        g=${group_of[$pid]}
        used[$g]=$(( ${used[$g]:-0} + ns - ${start_ns[$pid]} ))
      done < <(sample "${!start_ns[@]}")
      read -r _ id round <<<"$line"
      wall=$((t1 - t0))
      text="$id round $round:"
      total=0
      record="$id"
      for g in $groups; do
        u=${used[$g]:-0}
        total=$((total + u))
        pct=$(awk -v u="$u" -v w="$wall" 'BEGIN { printf "%.2f", 100 * u / w }')
        record="$record $pct"
        [ "$u" -gt 0 ] && text="$text $g $pct %,"
      done
      pct=$(awk -v u="$total" -v w="$wall" 'BEGIN { printf "%.2f", 100 * u / w }')
      echo "$text total $pct % of a core"
      echo "$record $pct" >>"$results"
      unset used
      ;;
    *) echo "$line" ;;
  esac
done

# Medians per case: host, timer loop, wineserver, X server, Wine's desktop, other, total.
echo
echo "| case | host | timer loop | wineserver | X server | Wine desktop | other Wine | total |"
echo "|---|---|---|---|---|---|---|---|"
awk '
  { n[$1]++; for (i = 2; i <= 8; i++) v[$1, i, n[$1]] = $i; if (!($1 in seen)) { seen[$1] = 1; order[++cases] = $1 } }
  function median(c, i,   k, m, a, t, j) {
    m = n[c]
    for (k = 1; k <= m; k++) a[k] = v[c, i, k]
    for (k = 1; k <= m; k++) for (j = k + 1; j <= m; j++) if (a[j] < a[k]) { t = a[k]; a[k] = a[j]; a[j] = t }
    return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  END {
    for (k = 1; k <= cases; k++) {
      c = order[k]; line = "| " c
      for (i = 2; i <= 8; i++) line = line sprintf(" | %.2f", median(c, i))
      print line " |"
      total[c] = median(c, 8)
    }
    if (total["xp-3x16ms"] != "")
      printf "\n3 icons at 16 ms (window timers): %.2f %% of a core in total (goal: at most 1 %%)\n", total["xp-3x16ms"]
    if (total["xp-bare-window-draw3-16ms"] > 0)
      printf "3 icons against a bare window timer loop drawing 3 squares: %.2f; 30 against 30: %.2f\n", total["xp-3x16ms"] / total["xp-bare-window-draw3-16ms"], (total["xp-bare-window-draw30-16ms"] > 0 ? total["xp-30x16ms"] / total["xp-bare-window-draw30-16ms"] : 0)
    if (total["98-bare-mm-16ms"] > 0)
      printf "9x path against the bare multimedia timer loop: %.2f (goal: at most 1.3); against it drawing 3 squares: %.2f\n", total["98-3x16ms"] / total["98-bare-mm-16ms"], (total["98-bare-mm-draw3-16ms"] > 0 ? total["98-3x16ms"] / total["98-bare-mm-draw3-16ms"] : 0)
    if (total["xp-3x16ms"] > 0)
      printf "30 icons against 3 (16 ms): %.2f on XP, %.2f on 9x (goal: at most 2)\n", total["xp-30x16ms"] / total["xp-3x16ms"], (total["98-3x16ms"] > 0 ? total["98-30x16ms"] / total["98-3x16ms"] : 0)
  }' "$results"
rm -f "$results"
