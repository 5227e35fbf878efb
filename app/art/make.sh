#!/usr/bin/env bash
# Makes the Windows launcher's copies of launcher/art (OleLoadPicture reads JPEG and BMP, not PNG).
set -euo pipefail
cd "$(dirname "$0")"
art=../../launcher/art
convert "$art/progress.png" -strip -quality 92 -sampling-factor 1x1 progress.jpg
for n in 16 32; do
  convert "$art/icon$n.png" -background '#d4d0c8' -alpha remove -type TrueColor "BMP3:icon$n.bmp"
done
