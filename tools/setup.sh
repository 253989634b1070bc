#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build and test the product.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config git
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine32:i386 wine64 xvfb xauth x11-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libisal-dev libpng-dev libspng-dev libstb-dev python3 python3-pyftpdlib
  clang libclang-rt-14-dev
  icoutils imagemagick nsis nsis-common python3-pil fp-compiler fp-units-misc
  wx3.2-examples idle-python3.11
  librsvg2-bin fonts-dejavu-core fonts-wine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]} (this takes a while)..." >&2
log="$(mktemp)"
if ! $SUDO apt-get update -qq >"$log" 2>&1 ||
  ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
  echo "setup: installing failed:" >&2
  grep -E '^(E|W):|Unable|unmet|Depends' "$log" >&2 || tail -20 "$log" >&2
  for p in "${missing[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' ||
      echo "setup: not installed: $p" >&2
  done
  rm -f "$log"
  exit 1
fi
rm -f "$log"
