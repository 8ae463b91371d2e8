#!/usr/bin/env bash
# package-test.sh BUILD-DIR: builds the Debian package, unpacks it into a scratch folder and
# checks what it holds: the programs, their menu entries, the icon and valid metadata.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "built $(basename "$deb")"
dpkg-deb -x "$deb" "$scratch/root"

failed=0
for f in usr/bin/partcut usr/bin/partjoin \
    usr/share/applications/org.kalvoro.partcut.desktop \
    usr/share/applications/org.kalvoro.partjoin.desktop \
    usr/share/metainfo/org.kalvoro.partcut.metainfo.xml \
    usr/share/metainfo/org.kalvoro.partjoin.metainfo.xml \
    usr/share/icons/hicolor/32x32/apps/kalvoro.png \
    usr/share/pixmaps/kalvoro.xpm; do
    [ -s "$scratch/root/$f" ] || { echo "missing: /$f"; failed=1; }
done
extra=$(cd "$scratch/root" && find . -type f | grep -v -E '^\./usr/(bin|share/(applications|metainfo|icons|pixmaps))/' || true)
[ -z "$extra" ] || { echo "unexpected files:"; echo "$extra"; failed=1; }

file "$scratch/root/usr/share/icons/hicolor/32x32/apps/kalvoro.png" | grep -q 'PNG image data, 32 x 32' ||
    { echo "the icon is not a 32 x 32 PNG"; failed=1; }
desktop-file-validate "$scratch"/root/usr/share/applications/*.desktop || failed=1
for m in "$scratch"/root/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net "$m" || failed=1
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || { echo "no dependency on Qt's widgets"; failed=1; }
grep -q 'fonts-liberation2' <<<"$depends" || { echo "no dependency on the windows' font"; failed=1; }
exit "$failed"
