#!/usr/bin/env bash
# Runs a command with answer_server.py listening on 127.0.0.1; the command finds
# the server's folder and port in PDL_ANSWER_DIR and PDL_ANSWER_PORT.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d)"
python3 "$here/answer_server.py" "$dir" 600 &
server=$!
for _ in $(seq 1 2400); do # a minute or two: the server hung
  [ -s "$dir/port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/port" ]; then
  echo "with_answer_server: the server did not start" >&2
  kill "$server" 2>/dev/null
  rm -rf "$dir"
  exit 2
fi
# Only the local server is spoken to; no proxy may come in between.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy="127.0.0.1" PDL_ANSWER_DIR="$dir" PDL_ANSWER_PORT="$(cat "$dir/port")"
"$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $rc
