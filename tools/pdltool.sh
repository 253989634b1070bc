#!/usr/bin/env bash
# Runs the Windows pdltool.exe under Wine in a prefix that is kept between runs,
# so that scripted changes (set, restore) can be tried and looked at again:
#   tools/pdltool.sh show /tmp/notes.txt
#   tools/pdltool.sh set .txt 'C:\windows\system32\shell32.dll,-4'
#   tools/pdltool.sh --reset [ARGS]  throws the kept prefix away first (then runs ARGS)
#   PDL_PDLTOOL_PREFIX=DIR   another prefix (default build/win32/wine-kept/pdltool): a
#                            new or empty folder becomes one of the wrapper's own; an
#                            existing Wine prefix is used as it is and never removed
#   PDL_WINDOWS_VERSION=V    win98, win2k, winxp (default) or vista, for a new prefix
# Arguments that are Unix paths (/..., ./..., ../..., ~/..., a relative path with a
# slash that is there, also as PATH,ICON) are handed over as the Windows paths
# winepath gives them; Windows paths stay as they are. What the tool prints comes out as UTF-8 with LF line ends.
# It builds nothing: run tools/run.sh or tools/test.sh first.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${PDL_BUILD_DIR:-$top/build/win32}" # the Windows build tree
tool="$build/tools/pdltool/pdltool.exe"
default_prefix="$(realpath -ms -- "$build/wine-kept/pdltool")"
prefix="${PDL_PDLTOOL_PREFIX:-$default_prefix}"
# Wine takes only a full path, and the prefix is made from another folder.
prefix="$(realpath -ms -- "$prefix")"
prefix="${prefix%/}"
# The wrapper's own mark: "making" while it sets the prefix up, then "ready".
marker="$prefix/.pdltool-sh-prefix"

say() { echo "pdltool.sh: $*" >&2; }
ours() { [ -f "$marker" ]; }
ready() { [ "$(cat "$marker" 2>/dev/null)" = ready ]; }
is_wine_prefix() { [ -f "$1/system.reg" ] && [ -d "$1/drive_c" ]; }

# A prefix made by the wrapper of before, which marked it with .ready only, in the
# build tree's own place.
if [ "$prefix" = "$default_prefix" ] && [ -f "$prefix/.ready" ] && ! ours &&
  is_wine_prefix "$prefix"; then
  echo ready >"$marker"
fi

if [ "${1:-}" = "--reset" ]; then
  shift
  if [ -e "$prefix" ]; then
    if ! ours; then
      say "$prefix was not made by pdltool.sh (it has no $(basename "$marker")): not removed"
      exit 2
    fi
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
    say "$prefix removed"
  fi
  [ $# -gt 0 ] || exit 0
fi

if [ ! -f "$tool" ]; then
  say "$tool is not built: run tools/run.sh or tools/test.sh first"
  exit 2
fi

if ! ready; then
  if [ -e "$prefix" ] && ! ours; then
    if ! is_wine_prefix "$prefix" && [ -n "$(ls -A "$prefix" 2>/dev/null)" ]; then
      say "$prefix is neither a Wine prefix nor empty: name a new or empty folder, or a Wine prefix"
      exit 2
    fi
  fi
  if ! is_wine_prefix "$prefix" || ours; then
    mkdir -p "$prefix"
    exec 9<"$prefix"
    flock 9 # another run may be making it
    if ! ready; then
      say "making the kept prefix $prefix (once)..."
      echo making >"$marker"
      root="$build/wine"
      "$top/tests/wine/wine-template.sh" "$root" || exit 2
      # Only what an earlier, cut-off attempt of ours left goes.
      find "$prefix" -mindepth 1 -maxdepth 1 ! -name "$(basename "$marker")" -exec rm -rf {} +
      "$top/tests/wine/wine-clone.sh" "$root/template" "$prefix"
      WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add 'HKCU\Software\Wine' /v Version \
        /d "${PDL_WINDOWS_VERSION:-winxp}" /f >/dev/null 2>&1 </dev/null
      echo ready >"$marker"
    fi
    exec 9<&-
  fi
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all
# No window is shown: the tool works on the registry and files only.
unset DISPLAY

# The ANSI code page Wine gives a program for the locale it runs in (as Windows
# gives each language its one): the tool sees its arguments in it, and a
# character it lacks arrives as "?", so the tool could only name "??".
ansi_code_page() {
  local locale="${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
  case "${locale%%[.@]*}" in
    ja*) echo 932 ;;
    zh_TW* | zh_HK* | zh_MO*) echo 950 ;;
    zh*) echo 936 ;;
    ko*) echo 949 ;;
    th*) echo 874 ;;
    vi*) echo 1258 ;;
    cs* | pl* | hu* | sk* | sl* | hr* | ro* | sq* | bs*) echo 1250 ;;
    ru* | uk* | be* | bg* | mk* | sr* | kk* | ky* | mn* | tt*) echo 1251 ;;
    el*) echo 1253 ;;
    tr* | az*) echo 1254 ;;
    he* | yi*) echo 1255 ;;
    ar* | fa* | ur*) echo 1256 ;;
    lt* | lv* | et*) echo 1257 ;;
    *) echo 1252 ;;
  esac
}
code_page="$(ansi_code_page)"
for a in "$@"; do
  [[ "$a" == *[![:ascii:]]* ]] || continue
  if ! printf '%s' "$a" | iconv -f UTF-8 -t "CP$code_page" >/dev/null 2>&1; then
    say "'$a' holds characters that Windows code page $code_page (the ANSI code page of this locale, ${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}) cannot hold; the tool names files in that code page only, so it cannot reach that name. Nothing was run: rename it, or run under a locale whose code page holds them (for example LC_ALL=ja_JP.UTF-8 for Japanese names)."
    exit 2
  fi
done

# Unix paths as Windows paths, all through one winepath call.
args=("$@")
paths=()
where=()
tails=()
for i in "${!args[@]}"; do
  a="${args[$i]}"
  case "$a" in
    /* | ./* | ../* | "~/"*) ;;
    */*) [ -e "$a" ] || [ -e "${a%,*}" ] || continue ;; # a relative path that is there
    *) continue ;;
  esac
  [ "${a:0:2}" = "~/" ] && a="$HOME/${a:2}"
  tail=""
  # FILE,ICON: the icon's part stays, unless the whole names a file.
  if [ ! -e "$a" ] && [[ "$a" == *,* ]] && [ -n "${a%,*}" ]; then
    tail=",${a##*,}"
    a="${a%,*}"
  fi
  # A trailing slash names a folder; it stays one.
  [ "$a" != / ] && [ "${a%/}" != "$a" ] && [ -z "$tail" ] && tail='\'
  paths+=("$(realpath -ms -- "$a")")
  where+=("$i")
  tails+=("$tail")
done
if [ ${#paths[@]} -gt 0 ]; then
  mapfile -t windows < <(winepath -w "${paths[@]}" 2>/dev/null || true)
  for k in "${!paths[@]}"; do
    w="${windows[$k]:-}"
    # The Unix root is drive Z: in every prefix.
    [ -n "$w" ] || w="Z:$(printf '%s' "${paths[$k]}" | tr / '\\')"
    args[${where[$k]}]="$w${tails[$k]}"
  done
fi

export PDL_TOOL_UTF8=1
exec wine "$tool" "${args[@]}"
