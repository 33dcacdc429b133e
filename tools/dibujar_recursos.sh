#!/usr/bin/env bash
# Renders the pictures in assets/ from their SVG sources; the results are kept
# in the tree so that building needs neither tool (librsvg2-bin, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../assets"
c=/usr/bin/convert
rsvg-convert logo.svg -o /tmp/logo.png && $c /tmp/logo.png logo.gif
rsvg-convert retrato.svg -o /tmp/retrato.png && $c /tmp/retrato.png -channel A -threshold 50% +channel retrato.gif
rsvg-convert -w 48 -h 48 retrato.svg >/dev/null  # the source must render at any size
rsvg-convert icono.svg -o /tmp/icono.png && $c /tmp/icono.png -alpha off PNG24:icono.png
rsvg-convert -w 48 -h 48 icono.svg -o icono-48.png
rsvg-convert -w 256 -h 256 icono.svg -o icono-256.png
rsvg-convert cursor.svg -o /tmp/cursor.png && $c /tmp/cursor.png -channel A -threshold 50% +channel -colors 16 PNG8:cursor.png
rsvg-convert -w 338 -h 144 logo.svg -o logo@2x.png
rsvg-convert -w 280 -h 290 retrato.svg -o retrato@2x.png
rm -f /tmp/logo.png /tmp/retrato.png /tmp/cursor.png
