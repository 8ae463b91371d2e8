#!/usr/bin/env bash
# package-test.sh BUILD-DIR: builds the Debian package and checks it as a packager and a software
# centre would: Debian's checker finds nothing to report, AppStream's composer lists both
# programs with their icons, the icon comes at every size, the manual pages render, and the
# package pulls in what the programs need to open a window.
set -euo pipefail
export LC_ALL=C.UTF-8 # the tools' reports are read in English
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# What the tools leave in the temporary folder (lintian's caches) goes with the rest.
export TMPDIR=$scratch
export DBUS_SESSION_BUS_ADDRESS=disabled: # no bus started by itself for the tools
# shellcheck source=tests/common.sh
source "$(dirname "$0")/../../tests/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/out/*.deb)
deb=${debs[0]}
echo "built $(basename "$deb")"
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root

# Lintian's tags that may stay, each with why; any other tag, of any level, fails.
#   binary-has-unneeded-section (info): CPack strips with plain strip, which leaves .comment.
#   hardening-no-fortify-functions (info): built fortified, but no call has a buffer whose size
#     the compiler knows, so there is no checked variant for lintian to see.
allowed='binary-has-unneeded-section|hardening-no-fortify-functions'
lintian --display-info --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian exited with $?"
grep -E '^[EWIPX]: ' "$scratch/lintian.log" || true
if grep -E '^[EWIPX]: ' "$scratch/lintian.log" | grep -v -q -E "^.: kalvoro: ($allowed) "; then
    fail "lintian reports the tags above"
fi

for f in usr/bin/partcut usr/bin/partjoin \
    usr/share/applications/org.kalvoro.partcut.desktop \
    usr/share/applications/org.kalvoro.partjoin.desktop \
    usr/share/metainfo/org.kalvoro.partcut.metainfo.xml \
    usr/share/metainfo/org.kalvoro.partjoin.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/kalvoro.svg \
    usr/share/pixmaps/kalvoro.xpm \
    usr/share/man/man1/partcut.1.gz usr/share/man/man1/partjoin.1.gz \
    usr/share/doc/kalvoro/copyright usr/share/doc/kalvoro/changelog.gz; do
    [ -s "$root/$f" ] || fail "missing: /$f"
done
extra=$(cd "$root" && find . -type f |
    grep -v -E '^\./usr/(bin|share/(applications|metainfo|icons/hicolor|pixmaps|man/man1|doc/kalvoro))/' ||
    true)
[ -z "$extra" ] || fail "unexpected files: $extra"

for size in 16 24 32 48 64 128 256 512; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/kalvoro.png
    file "$png" | grep -q "PNG image data, $size x $size," || fail "no $size x $size PNG icon"
done
file "$root/usr/share/icons/hicolor/scalable/apps/kalvoro.svg" | grep -q 'SVG' ||
    fail "the scalable icon is no SVG"

desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop entries"
for m in "$root"/usr/share/metainfo/*.xml; do
    appstreamcli validate --pedantic --no-net "$m" || fail "metainfo $(basename "$m")"
done

# What a software centre's catalogue gets from the installed tree: both programs, each with
# an icon of 64 px and more (a smaller one alone keeps a program out of the catalogue), cached
# in the format the composer chooses (PNG; JPEG XL from AppStream 1.1 on).
appstreamcli compose --no-color --no-net --print-report=full --origin=kalvoro \
    --result-root="$scratch/catalog" "$root" >"$scratch/compose.log" 2>&1 ||
    fail "appstreamcli compose exited with $?"
if grep -E '^ *[EW]: ' "$scratch/compose.log"; then
    cat "$scratch/compose.log"
    fail "compose reports errors or warnings"
fi
catalog=$(zcat "$scratch/catalog/usr/share/swcatalog/xml/kalvoro.xml.gz" 2>/dev/null || true)
for id in org.kalvoro.partcut org.kalvoro.partjoin; do
    grep -q "<id>$id</id>" <<<"$catalog" || fail "the catalogue does not list $id"
    for size in 64 128; do
        tag="<icon type=\"cached\" width=\"$size\" height=\"$size\">"
        icon=$(sed -n "s|^ *$tag\($id\.[a-z]*\)</icon>\$|\1|p" <<<"$catalog" | head -n 1)
        [ -n "$icon" ] || fail "the catalogue has no $size px icon for $id"
        cached=$scratch/catalog/usr/share/swcatalog/icons/kalvoro/${size}x${size}/${icon:-none}
        [ -s "$cached" ] || fail "no cached $size px icon file for $id"
        if [ "${icon##*.}" = png ]; then
            file "$cached" | grep -q "PNG image data, $size x $size," ||
                fail "the cached $size px icon of $id is not $size px"
        fi
    done
done

# Each manual page renders without a complaint from groff and says what the program does,
# what it takes and how it ends.
for program in partcut partjoin; do
    page=$root/usr/share/man/man1/$program.1.gz
    text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/man.err") ||
        fail "man -l $program.1"
    if [ -s "$scratch/man.err" ]; then
        cat "$scratch/man.err"
        fail "$program.1 renders with warnings"
    fi
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS'; do
        grep -q "^$section\$" <<<"$text" || fail "$program.1 has no $section"
    done
    grep -q "^ *$program - " <<<"$text" || fail "$program.1 names no $program"
done

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
for p in libqt6widgets6 qt6-qpa-plugins; do
    grep -q -E "(^|, )$p( |,|$)" <<<"$depends" || fail "no dependency on $p"
done
grep -q -E "(^|, )fonts-liberation \(>= 1:2[.0-9]*\) \| fonts-liberation2(,|$)" <<<"$depends" ||
    fail "no dependency on Liberation 2 (fonts-liberation 2 or fonts-liberation2)"
grep -q -E "(^|, )qt6-wayland( |,|$)" <<<"$recommends" || fail "qt6-wayland is not recommended"
exit "$failed"
