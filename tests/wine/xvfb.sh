# Sourced: start_xvfb starts an X server of the caller's own on a free display,
# sets DISPLAY and xvfb_pid, and fails when the server never named its display
# (xvfb_pid is still set then, for the caller to end).
start_xvfb() {
  local dfile
  dfile="$(mktemp "${TMPDIR:-/tmp}/wine-display.XXXXXX")"
  Xvfb -displayfd 6 -screen 0 1280x1024x24 -nolisten tcp -noreset 6>"$dfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 2400); do # a minute or two: Xvfb hung
    [ -s "$dfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$dfile" ]; then
    rm -f "$dfile"
    return 1
  fi
  export DISPLAY=":$(tr -d '\n' <"$dfile")"
  rm -f "$dfile"
}
