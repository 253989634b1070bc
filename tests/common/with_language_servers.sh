#!/usr/bin/env bash
# Runs a command with the language server (answer_server.py, HTTP), an FTP
# server (ftp_server.py) and two FTP servers that go quiet (hostile_ftp_server.py:
# one stalls mid-transfer, one never opens the data connection), all listening
# on 127.0.0.1. The command finds them through PDL_ANSWER_DIR/PDL_ANSWER_PORT,
# PDL_FTP_DIR/PDL_FTP_PORT (files under $PDL_FTP_DIR/ftp are served),
# PDL_FTP_STALL_PORT and PDL_FTP_SILENT_PORT.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d)"
# The FTP server needs pyftpdlib, which Debian installs for its own Python.
ftp_python=python3
python3 -c 'import pyftpdlib' 2>/dev/null || ftp_python=/usr/bin/python3
python3 "$here/answer_server.py" "$dir" 600 &
http=$!
"$ftp_python" "$here/ftp_server.py" "$dir" 600 &
ftp=$!
python3 "$here/hostile_ftp_server.py" "$dir" stall 600 &
stall=$!
python3 "$here/hostile_ftp_server.py" "$dir" silent 600 &
silent=$!
stop() {
  kill "$http" "$ftp" "$stall" "$silent" 2>/dev/null
  wait "$http" "$ftp" "$stall" "$silent" 2>/dev/null
  rm -rf "$dir"
}
ready() { [ -s "$dir/port" ] && [ -s "$dir/ftp_port" ] && [ -s "$dir/stall_port" ] && [ -s "$dir/silent_port" ]; }
for _ in $(seq 1 2400); do # a minute or two: a server hung
  ready && break
  kill -0 "$http" 2>/dev/null && kill -0 "$ftp" 2>/dev/null && kill -0 "$stall" 2>/dev/null &&
    kill -0 "$silent" 2>/dev/null || break
  sleep 0.05
done
if ! ready; then
  echo "with_language_servers: a server did not start" >&2
  stop
  exit 2
fi
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ftp_proxy FTP_PROXY all_proxy ALL_PROXY
export no_proxy="127.0.0.1" PDL_ANSWER_DIR="$dir" PDL_ANSWER_PORT="$(cat "$dir/port")"
export PDL_FTP_DIR="$dir/ftp" PDL_FTP_PORT="$(cat "$dir/ftp_port")"
export PDL_FTP_STALL_PORT="$(cat "$dir/stall_port")" PDL_FTP_SILENT_PORT="$(cat "$dir/silent_port")"
"$@"
rc=$?
stop
exit $rc
