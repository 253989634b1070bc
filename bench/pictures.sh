#!/usr/bin/env bash
# The PNG benchmarks' pictures: photographs of Debian's desktop background
# packages converted by ImageMagick (its defaults, and -depth 16, with alpha,
# gray with alpha, a palette, interlaced), sizes from 1 to 48 megapixels, and two
# PNGs as the packages ship them. Idempotent. bench/setup.sh installs the packages.
# Usage: bench/pictures.sh WORK   (the pictures go to WORK/pictures)
set -euo pipefail
work="$1"
# Each line: output name, source, ImageMagick options.
pics="$work/pictures"
mkdir -p "$pics"
bg=/usr/share/backgrounds
convert_one() {
  local out="$pics/$1" in="$2"
  shift 2
  [ -f "$out" ] && return 0
  /usr/bin/convert "$in" "$@" "$out.tmp.png" && mv "$out.tmp.png" "$out"
}
alpha_from_luma=(\( +clone -colorspace gray -negate \) -alpha off -compose copy_opacity -composite)
# ImageMagick's defaults, RGB.
convert_one photo-rgb-1.3mp.png "$bg/mate/nature/GreenMeadow.jpg"
convert_one photo-rgb-4.1mp.png "$bg/mate/nature/Garden.jpg"
convert_one photo-rgb-8.3mp.png "$bg/mate/abstract/Elephants_3840x2160.jpg"
convert_one photo-rgb-17.9mp.png "$bg/mate/abstract/Elephants_5640x3172.jpg"
# 48 megapixels: the largest photograph enlarged (the packages hold none larger).
convert_one photo-rgb-48mp.png "$bg/mate/abstract/Elephants_5640x3172.jpg" -resize 9240x5197!
# 16 bits per channel.
convert_one photo-rgb16-4.9mp.png "$bg/mate/nature/Wood.jpg" -depth 16 -define png:bit-depth=16
convert_one photo-rgb16-17.9mp.png "$bg/mate/abstract/Elephants_5640x3172.jpg" -depth 16 \
  -define png:bit-depth=16
# With alpha (the inverted brightness as opacity), gray with alpha, a palette.
convert_one photo-rgba-1.8mp.png "$bg/mate/nature/Dune.jpg" "${alpha_from_luma[@]}"
convert_one photo-rgba-8.3mp.png "$bg/mate/abstract/Elephants_3840x2160.jpg" "${alpha_from_luma[@]}"
convert_one photo-rgba16-2.3mp.png "$bg/mate/nature/RainDrops.jpg" "${alpha_from_luma[@]}" -depth 16 \
  -define png:bit-depth=16
convert_one photo-gray-alpha-4.1mp.png "$bg/mate/nature/TwoWings.jpg" -colorspace gray \
  "${alpha_from_luma[@]}" -define png:color-type=4
convert_one photo-gray-4.1mp.png "$bg/mate/nature/YellowFlower.jpg" -colorspace gray
convert_one photo-palette-4.1mp.png "$bg/mate/nature/LadyBird.jpg" -colors 256 -define png:format=png8
convert_one photo-interlaced-2.5mp.png "$bg/mate/nature/Storm.jpg" -interlace PNG
convert_one photo-rgba-interlaced-1.8mp.png "$bg/mate/nature/Dune.jpg" "${alpha_from_luma[@]}" \
  -interlace PNG
# Other writers, each on a photograph of its own: Pillow's PNG writer (its
# defaults: level 6, adaptive filters), and optipng and pngcrush (their
# defaults) rewriting Pillow's file.
pillow_one() {
  local out="$pics/$1" in="$2" mode="$3"
  [ -f "$out" ] && return 0
  /usr/bin/python3 - "$in" "$out.tmp.png" "$mode" <<'PY' && mv "$out.tmp.png" "$out"
import sys
from PIL import Image, ImageOps
im = Image.open(sys.argv[1]).convert("RGB")
if sys.argv[3] == "RGBA":  # the inverted brightness as opacity, as for ImageMagick's
    im.putalpha(ImageOps.invert(im.convert("L")))
im.save(sys.argv[2])
PY
}
rewrite_one() {
  local out="$pics/$1" tool="$2" in="$3"
  [ -f "$out" ] && return 0
  pillow_one "$1.src.tmp.png" "$in" RGB
  case "$tool" in
    optipng) optipng -quiet -out "$out.tmp.png" "$pics/$1.src.tmp.png" ;;
    pngcrush) pngcrush -q "$pics/$1.src.tmp.png" "$out.tmp.png" ;;
  esac && mv "$out.tmp.png" "$out"
  rm -f "$pics/$1.src.tmp.png"
}
pillow_one photo-rgb-pillow-4.1mp.png "$bg/mate/nature/Aqua.jpg" RGB
pillow_one photo-rgba-pillow-2.3mp.png "$bg/mate/nature/Blinds.jpg" RGBA
rewrite_one photo-rgb-optipng-1.9mp.png optipng "$bg/mate/nature/FreshFlower.jpg"
rewrite_one photo-rgb-pngcrush-2.3mp.png pngcrush "$bg/mate/desktop/GreenTraditional.jpg"
# PNGs as the packages ship them: two wallpapers; Debian's boot logo and its
# glow, with real alpha (soft edges, 71 % and 78 % of the pixels partly
# transparent); an RGBA wallpaper and a large RGB one of two other desktops.
for f in "$bg/sway/Sway_Wallpaper_Blue_2048x1536.png" "$bg/mate/desktop/Ubuntu-Mate-Cold-no-logo.png" \
  /usr/share/plymouth/themes/emerald/logo+emerald.png /usr/share/plymouth/themes/emerald/glow.png \
  "$bg/goldfish.png" "$bg/warty-final-ubuntu.png"; do
  [ -f "$pics/shipped-$(basename "$f")" ] || cp "$f" "$pics/shipped-$(basename "$f")"
done
