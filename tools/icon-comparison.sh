#!/usr/bin/env bash
# Draws the programs' theme icon beside two icons of the desktops (Adwaita's trash, Breeze's
# Ark) at 48 and 256 pixels on a window's background, into docs/icon-beside-desktop-icons.png,
# to judge by eye whether it belongs. Run after a build (./test.sh or ./run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests adwaita-icon-theme breeze-icon-theme librsvg2-bin
hicolor=build/desktop/hicolor
[ -d "$hicolor" ] || hicolor=build-programs/desktop/hicolor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
background='#f6f5f4' # GNOME's window background

# tile SIZE FILE: the icon FILE (PNG or SVG) drawn at SIZE on the background, with a margin.
tile() {
    local size=$1 file=$2 out
    out=$work/$size-$(basename "$file").pnm
    if [[ "$file" == *.svg ]]; then
        rsvg-convert -w "$size" -h "$size" "$file" -o "$work/drawn.png"
        file=$work/drawn.png
    fi
    pngtopnm -mix -background="$background" "$file" >"$work/icon.pnm"
    ppmmake "$background" 384 $((size * 5 / 4)) |
        pnmpaste "$work/icon.pnm" $(((384 - size) / 2)) $((size / 8)) >"$out"
    echo "$out"
}

rows=()
for size in 48 256; do
    pnmcat -lr -jbottom -white \
        "$(tile "$size" "$hicolor/${size}x$size/apps/kalvoro.png")" \
        "$(tile "$size" "/usr/share/icons/Adwaita/${size}x$size/places/user-trash.png")" \
        "$(tile "$size" /usr/share/icons/breeze/apps/48/ark.svg)" >"$work/row-$size.pnm"
    rows+=("$work/row-$size.pnm")
done
mkdir -p docs
pnmcat -tb -jleft -white "${rows[@]}" | pnmtopng -compression 9 >docs/icon-beside-desktop-icons.png
echo "docs/icon-beside-desktop-icons.png"
