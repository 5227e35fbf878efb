#!/usr/bin/env bash
# Draws the sample book's small pictures with ImageMagick. The PNGs are kept in the repository;
# run this again only to change them.
set -euo pipefail
out="$(cd "$(dirname "$0")/../book/pictures" && pwd)"
# A lighthouse on a blue evening sky.
convert -size 160x120 gradient:'#1d2b64-#f8cdda' \
  -fill '#f4f1de' -draw 'polygon 70,110 90,110 86,40 74,40' \
  -fill '#e07a5f' -draw 'rectangle 74,55 86,63' -draw 'rectangle 75,78 85,86' \
  -fill '#f2cc8f' -draw 'rectangle 72,30 88,40' \
  -fill '#3d405b' -draw 'polygon 70,30 90,30 80,20' \
  -fill '#81b29a' -draw 'rectangle 0,108 160,120' \
  -strip "$out/lighthouse.png"
# A small map: three islands on the sea.
convert -size 160x120 xc:'#a8dadc' \
  -fill '#e9c46a' -draw 'ellipse 40,40 25,15 0,360' -draw 'ellipse 110,70 35,20 0,360' \
  -draw 'ellipse 60,95 15,10 0,360' \
  -fill '#2a9d8f' -draw 'circle 40,40 46,40' -draw 'circle 115,68 122,68' \
  -stroke '#264653' -fill none -draw 'line 40,40 110,70' -draw 'line 110,70 60,95' \
  -strip "$out/islands.png"
# A 32x32 compass rose for the cover.
convert -size 32x32 xc:white \
  -fill '#264653' -draw 'polygon 16,1 19,16 16,31 13,16' \
  -fill '#e76f51' -draw 'polygon 1,16 16,13 31,16 16,19' \
  -strip "$out/compass.png"
