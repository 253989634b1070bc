#!/usr/bin/env bash
# The PNG benchmarks' pictures: photographs of Debian's desktop background
# packages converted by ImageMagick (its defaults, and -depth 16, with alpha,
# gray with alpha, a palette, interlaced), sizes from 1 to 48 megapixels, and two
# PNGs as the packages ship them. Idempotent. bench/setup.sh installs the packages.
# Usage: bench/pictures.sh WORK   (the pictures go to WORK/pictures)
set -euo pipefail
work="$1"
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
# PNGs as the packages ship them.
for f in "$bg/sway/Sway_Wallpaper_Blue_2048x1536.png" "$bg/mate/desktop/Ubuntu-Mate-Cold-no-logo.png"; do
  [ -f "$pics/shipped-$(basename "$f")" ] || cp "$f" "$pics/shipped-$(basename "$f")"
done
