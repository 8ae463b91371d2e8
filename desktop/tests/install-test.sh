#!/usr/bin/env bash
# install-test.sh BUILD-DIR: installs the Debian package with apt and removes it again, as a user
# would, on a copy of this machine's own system: an overlay over / in a mount namespace of its
# own, so that the machine itself is left as it was. apt takes the dependencies as this release
# names them; once installed, both programs are on the PATH and in the menu with their icon, and
# once removed and purged, nothing of the package is left.
set -euo pipefail
export LC_ALL=C.UTF-8
build=$1
# shellcheck source=tests/common.sh
source "$(dirname "$0")/../../tests/common.sh"

if [ "${KALVORO_IN_OVERLAY:-}" != yes ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root, to install a package (into an overlay of the system)"
    unshare --mount --fork true 2>/dev/null || skip "no mount namespace can be made here"
    exec env KALVORO_IN_OVERLAY=yes unshare --mount --fork --kill-child "$0" "$@"
fi

scratch=$(mktemp -d)
mount --make-rprivate /
# The overlay's upper layer lies on a file system of its own, outside the layers below it.
mount -t tmpfs -o mode=0755 kalvoro-overlay "$scratch"
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
mount -t overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" kalvoro-system \
    "$scratch/root"
root=$scratch/root
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/tmp"
# The namespace ends with this script, and its mounts with it.

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$root/tmp/out" >"$root/tmp/cpack.log" 2>&1 ||
    { cat "$root/tmp/cpack.log"; exit 1; }
debs=("$root"/tmp/out/*.deb)
deb=/tmp/out/$(basename "${debs[0]}")
echo "built $(basename "$deb")"

# in_root COMMAND...: runs COMMAND in the overlaid system, as apt would run there.
in_root() {
    chroot "$root" env DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

installed() { in_root dpkg-query -W -f '${db:Status-Status}' kalvoro 2>/dev/null | grep -q '^installed$'; }

# A machine that has the package already gets it installed anew, in the overlay alone.
if installed; then
    in_root apt-get purge -y -q kalvoro >"$scratch/purge.log" 2>&1 ||
        { cat "$scratch/purge.log"; fail "apt-get purge of the kalvoro installed before"; }
fi
in_root apt-get install -y -q --no-install-recommends "$deb" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log"
    fail "apt-get install $deb"
}
installed || fail "apt did not install kalvoro"
echo "apt set up $(grep -c '^Setting up' "$scratch/install.log") packages: $(
    sed -n 's/^Setting up \([^ ]*\) .*/\1/p' "$scratch/install.log" | paste -s -d ' ')"

# What the menu shows: each entry names a program on the PATH and an icon of the theme.
for id in org.kalvoro.partcut org.kalvoro.partjoin; do
    entry=$root/usr/share/applications/$id.desktop
    [ -s "$entry" ] || { fail "no menu entry $id.desktop"; continue; }
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    path=$(in_root sh -c "command -v '$program'") || path=
    [ "$path" = "/usr/bin/$program" ] || fail "$id.desktop runs '$program', which is not on the PATH"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    for size in 16 24 32 48 64 128 256; do
        [ -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
            fail "$id.desktop names icon '$icon', which the theme has not at $size px"
    done
    [ -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "$id.desktop names icon '$icon', which the theme has not as SVG"
done
# Where the theme keeps a cache, the package's trigger has put the icon in it.
cache=$root/usr/share/icons/hicolor/icon-theme.cache
if [ -f "$cache" ]; then
    grep -a -q kalvoro "$cache" || fail "the hicolor icon cache does not list the icon"
else
    echo "the hicolor theme keeps no icon cache here"
fi

in_root apt-get purge -y -q kalvoro >"$scratch/remove.log" 2>&1 || {
    cat "$scratch/remove.log"
    fail "apt-get purge kalvoro"
}
installed && fail "apt did not remove kalvoro"
left=$(in_root dpkg-query -W -f '${db:Status-Abbrev}' kalvoro 2>/dev/null || true)
[ -z "${left// /}" ] || [ "${left:0:2}" = un ] || fail "dpkg still knows kalvoro: '$left'"
for f in usr/bin/partcut usr/bin/partjoin usr/share/applications/org.kalvoro.partcut.desktop \
    usr/share/applications/org.kalvoro.partjoin.desktop \
    usr/share/icons/hicolor/48x48/apps/kalvoro.png \
    usr/share/metainfo/org.kalvoro.partcut.metainfo.xml usr/share/doc/kalvoro; do
    [ ! -e "$root/$f" ] || fail "left after removal: /$f"
done
if [ -f "$cache" ]; then
    ! grep -a -q kalvoro "$cache" || fail "the hicolor icon cache still lists the icon"
fi
exit "$failed"
