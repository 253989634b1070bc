#!/usr/bin/env bash
# Set-up of the PNG benchmark, idempotent (each step is skipped when done):
#  1. Debian packages: the peers (libpng, spng, stb_image), ImageMagick, the
#     other PNG writers (Pillow, optipng, pngcrush), and the desktop background
#     packages whose photographs and pictures are the real inputs;
#  2. libpng and spng from Debian's source packages, built with the engine's
#     flags (-O3 -march=native) and their SIMD filter code, as static
#     position-independent libraries. The deb-src entry lives in a private apt
#     configuration under the work folder: the system's sources stay as they are;
#  3. the pictures: photographs converted to PNG by ImageMagick (its defaults,
#     and -depth 16, with alpha, gray with alpha, a palette, interlaced), sizes
#     from 1 to 48 megapixels; other photographs written by Pillow, optipng and
#     pngcrush; and PNGs as four packages ship them, two with real alpha.
# Usage: bench/setup.sh [WORK]   (WORK defaults to build/bench-data)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$top/build/bench-data}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
jobs="${PDL_JOBS:-4}"

need=()
for p in libpng-dev libspng-dev libstb-dev zlib1g-dev imagemagick mate-backgrounds \
  sway-backgrounds desktop-base ukui-wallpapers lomiri-wallpapers python3-pil optipng pngcrush \
  dpkg-dev meson ninja-build pkg-config autoconf automake libtool; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

# Source packages, through an apt configuration of our own.
apt_dir="$work/apt"
if [ ! -f "$apt_dir/updated" ]; then
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  . /etc/os-release
  cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $VERSION_CODENAME-security main
EOF
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=-"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  apt-get "${apt_opts[@]}" update
  printf '%s\n' "${apt_opts[@]}" >"$apt_dir/options"
  touch "$apt_dir/updated"
fi
mapfile -t apt_opts <"$apt_dir/options"

# Downloads and unpacks source package $1 into folder $2: the version Debian
# installed ($3) when the archive still has it, else the newest it has of the
# same upstream release (the Debian revisions differ in security fixes only).
fetch_source() {
  local pkg="$1" dir="$2" want="$3" v
  [ -d "$src/$dir" ] && return 0
  for v in "$want" $(apt-cache "${apt_opts[@]}" showsrc "$pkg" | awk '/^Version:/ {print $2}'); do
    [ "${v%%-*}" = "${want%%-*}" ] || continue
    if (cd "$src" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$v"); then
      (cd "$src" && dpkg-source -x --skip-patches "${pkg}_${v#*:}.dsc" "$dir")
      echo "$pkg $v" >>"$work/source-versions"
      return 0
    fi
  done
  echo "no source package for $pkg $want" >&2
  return 1
}

flags="-O3 -march=native -fPIC"
src="$work/src"
mkdir -p "$src"
# The versions Debian installed, so that the same-flag builds are the same code.
png_version="$(dpkg-query -W -f='${source:Version}' libpng-dev)"
spng_version="$(dpkg-query -W -f='${source:Version}' libspng-dev)"

if [ ! -f "$work/libpng/lib/libpng16.a" ]; then
  fetch_source libpng1.6 libpng "$png_version"
  (cd "$src/libpng" && ./configure --prefix="$work/libpng" --disable-shared --enable-static \
    --with-pic --enable-hardware-optimizations --enable-intel-sse CFLAGS="$flags" >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null)
fi

if [ ! -f "$work/spng/libspng_static.a" ]; then
  fetch_source libspng spng "$spng_version"
  # spng is one file; its SIMD filters are on unless SPNG_DISABLE_OPT is set,
  # SPNG_SSE=4 takes its SSE4.1 forms (the fastest it has; the machine has SSE4.1).
  mkdir -p "$work/spng"
  cc $flags -DSPNG_STATIC -DSPNG_SSE=4 -c "$src/spng/spng/spng.c" -o "$work/spng/spng.o"
  ar rcs "$work/spng/libspng_static.a" "$work/spng/spng.o"
  cp "$src/spng/spng/spng.h" "$work/spng/"
fi

# The same two for the Windows build: the product's compiler (mingw-w64 i686,
# its default processor, the Pentium Pro) at the product's -O2, with Debian's
# mingw zlib, as a Windows program would carry them. Neither has vector filter
# code for that processor (libpng's needs SSE2 at compile time).
mingw=i686-w64-mingw32
mingw_cc="$mingw-gcc-posix"
if command -v "$mingw_cc" >/dev/null && [ -f /usr/$mingw/lib/libz.a ]; then
  if [ ! -f "$work/mingw/libpng/lib/libpng16.a" ]; then
    # A copy of the source: the native build above was made inside it.
    rm -rf "$work/mingw/libpng-build"
    mkdir -p "$work/mingw"
    cp -a "$src/libpng" "$work/mingw/libpng-build"
    (cd "$work/mingw/libpng-build" && { make distclean >/dev/null 2>&1 || true; } &&
      ./configure --host=$mingw CC="$mingw_cc" \
      --prefix="$work/mingw/libpng" --disable-shared --enable-static CFLAGS="-O2" \
      CPPFLAGS="-I/usr/$mingw/include" LDFLAGS="-L/usr/$mingw/lib" >/dev/null &&
      make -j"$jobs" >/dev/null && make install >/dev/null)
  fi
  if [ ! -f "$work/mingw/spng/libspng_static.a" ]; then
    mkdir -p "$work/mingw/spng"
    "$mingw_cc" -O2 -DSPNG_STATIC -DSPNG_DISABLE_OPT -c "$src/spng/spng/spng.c" -o "$work/mingw/spng/spng.o"
    "$mingw-ar" rcs "$work/mingw/spng/libspng_static.a" "$work/mingw/spng/spng.o"
    cp "$src/spng/spng/spng.h" "$work/mingw/spng/"
  fi
fi

# The pictures.
"$top/bench/pictures.sh" "$work"
echo "bench set-up done: $work"
