#!/usr/bin/env bash
# start: one Xvfb display for the whole test run; stop: ends it and every
# persistent wineserver of the harness's prefixes.
set -u
root="${PDL_WINE_ROOT:?}"
mkdir -p "$root"
case "${1:-}" in
  start)
    if [ -f "$root/xvfb.pid" ] && kill -0 "$(cat "$root/xvfb.pid")" 2>/dev/null; then exit 0; fi
    exec 3>"$root/display.tmp"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    echo $! >"$root/xvfb.pid"
    exec 3>&-
    for _ in $(seq 1 2400); do # a minute or two: Xvfb hung
      [ -s "$root/display.tmp" ] && break
      kill -0 "$(cat "$root/xvfb.pid")" 2>/dev/null || break
      sleep 0.05
    done
    [ -s "$root/display.tmp" ] || { echo "display: Xvfb did not start" >&2; exit 1; }
    tr -d '\n' <"$root/display.tmp" >"$root/display"
    rm -f "$root/display.tmp"
    ;;
  stop)
    # Each "wineserver -k" waits until its server has ended its processes and
    # exited (about half a second): end them all at once, then wait for all.
    for p in "$root"/p/*/; do
      [ -d "$p" ] && WINEPREFIX="${p%/}" wineserver -k >/dev/null 2>&1 &
    done
    wait
    # A program that was starting when its server was ended can be left waiting
    # on the server's pipe for ever: end whatever still runs in these prefixes.
    for e in /proc/[0-9]*/environ; do
      case "$({ tr '\0' '\n' <"$e"; } 2>/dev/null | sed -n 's/^WINEPREFIX=//p')" in
        "$root"/p/*) pid="${e#/proc/}" && kill -9 "${pid%/environ}" 2>/dev/null ;;
      esac
    done
    # The prefixes are made anew by the next run: give their space back (about
    # 60 MB each, a hundred per run), out of the run's way.
    if [ -d "$root/p" ]; then
      old="$root/p.old.$$"
      mv "$root/p" "$old" 2>/dev/null && (setsid rm -rf "$old" >/dev/null 2>&1 </dev/null &)
    fi
    if [ -f "$root/xvfb.pid" ]; then
      kill "$(cat "$root/xvfb.pid")" 2>/dev/null
      rm -f "$root/xvfb.pid" "$root/display"
    fi
    exit 0
    ;;
  *) echo "usage: display.sh start|stop" >&2; exit 2 ;;
esac
