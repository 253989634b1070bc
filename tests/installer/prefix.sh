# The Wine prefix of an installer script: sourced once $name and $version are
# set, it gives $prefix and $drive (its C:), $work (a scratch folder that goes
# with the script), w (runs a Windows program there) and fail (says why, ends).
prefix="${PDL_WINE_ROOT:?}/p/$name"
drive="$prefix/drive_c"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
w() { "${PDL_SOURCE_DIR:?}/tests/wine/wine-run.sh" --prefix "$name" --version "$version" -- "$@"; }
fail() { echo "$*" >&2; exit 1; }
