#!/usr/bin/env bash
# Draws Lirva's icon (an open book with a ribbon marker on an ink-teal tile) and writes every size the
# packaging and the window need. Needs ImageMagick's convert and icnsutils' png2icns.
# Run from anywhere; writes into icons/ and the 16 x 16 window icon into src/definition/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

tile='#1f5966'
page='#f7eedc'
page_edge='#ddcdb0'
ribbon='#e4704f'

left_page='M 512,330 C 430,268 300,252 186,274 L 186,742 C 300,722 430,738 512,798 Z'
right_page='M 512,330 C 594,268 724,252 838,274 L 838,742 C 724,722 594,738 512,798 Z'

# Master drawing at 1024 pixels; every other size is scaled down from it.
convert -size 1024x1024 xc:none \
    -fill "$tile" -draw 'roundrectangle 64,64 960,960 188,188' \
    -fill "$page_edge" -draw "translate 0,26 path '$left_page'" -draw "translate 0,26 path '$right_page'" \
    -fill "$page" -draw "path '$left_page'" -draw "path '$right_page'" \
    -stroke "$tile" -strokewidth 16 -draw 'line 512,326 512,804' -stroke none \
    -stroke "$page_edge" -strokewidth 14 -fill none \
    -draw 'path "M 250,400 C 320,392 390,400 450,424"' \
    -draw 'path "M 250,490 C 320,482 390,490 450,514"' \
    -draw 'path "M 250,580 C 320,572 390,580 450,604"' \
    -draw 'path "M 574,424 C 634,400 704,392 774,400"' \
    -draw 'path "M 574,514 C 634,490 704,482 774,490"' \
    -stroke none -fill "$ribbon" -draw 'polygon 704,262 764,262 764,560 734,528 704,560' \
    "$work/master.png"

sizes=(16 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
    convert "$work/master.png" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$work/$size.png"
done

cp "$work/32.png" "$here/32x32.png"
cp "$work/128.png" "$here/128x128.png"
cp "$work/256.png" "$here/128x128@2x.png"
convert "$work"/{16,24,32,48,64,128,256}.png "$here/icon.ico"
png2icns "$here/icon.icns" "$work"/{16,32,128,256,512}.png >/dev/null

# The window icon: the 16 x 16 image as 8-bit RGBA rows, included by window_icon.cpp.
{
    echo "// Written by icons/make_icons.sh from the same drawing as the packaging icons."
    convert "$work/16.png" -depth 8 rgba:- | od -An -v -tx1 -w16 | sed 's/ \([0-9a-f][0-9a-f]\)/0x\1, /g; s/ *$//; s/^/    /'
} > "$root/src/definition/window_icon_pixels.inc"
