#!/usr/bin/env bash
# Renders brellis.svg into the PNG sizes of the hicolor theme (needs rsvg-convert, Debian package
# librsvg2-bin). The PNGs are kept in the tree, so building needs no converter; run this after changing the
# drawing and commit the result.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" brellis.svg -o "hicolor/${size}x${size}/brellis.png"
done
