#!/usr/bin/env bash
# wine-run.sh with the prefix's Wine services started first, their output sent
# nowhere: services started by a test program keep its output pipe open until the
# persistent server ends, and ctest waits for that pipe.
#   pdlapp_wine.sh --prefix NAME --version V -- PROGRAM [ARGS...]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/../wine/wine-run.sh"
args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  args+=("$1")
  shift
done
"$run" "${args[@]}" -- cmd /c exit >/dev/null 2>&1 </dev/null
exec "$run" "${args[@]}" "$@"
