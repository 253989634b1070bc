# Sourced by the pdltool test scripts: `expect NAME STATUS PATTERN -- COMMAND...`
# runs COMMAND and checks its exit status and a line of its output (standard
# output and error together; the Windows tool's CR LF read as LF). `fail` is
# set to 1 by a failed check.
fail=0
expect() {
  local name="$1" status="$2" pattern="$3"
  shift 4
  local out rc
  out="$("$@" 2>&1)"
  rc=$?
  out="${out//$'\r'/}"
  if [ "$rc" != "$status" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (want $status), output:"
    echo "$out" | head -20
    fail=1
  else
    echo "ok   $name"
  fi
}
