#!/usr/bin/env bash
# in-release.sh RELEASE COMMAND [ARGS...]
# Runs COMMAND in this clone inside a root of another Debian release (trixie, sid, ...): for
# example `tools/in-release.sh trixie ./test.sh`. Needs root. The root is made once with
# debootstrap from the mirror this machine's own apt sources name, kept under
# KALVORO_RELEASE_CACHE (default /var/cache/kalvoro-releases) and brought up to date once a day.
# It is entered with bubblewrap: the clone at the same path, each preset's build folder one of
# the root's own (so the host's builds are left alone), the host's devices (loop devices,
# mknod), and a /tmp on disk that allows devices; the tests make their own namespaces inside.
set -euo pipefail
release=${1:?usage: in-release.sh RELEASE COMMAND [ARGS...]}
shift
[ $# -gt 0 ] || {
    echo "usage: in-release.sh RELEASE COMMAND [ARGS...]" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || {
    echo "in-release.sh needs root (debootstrap, mounts and devices in the root)" >&2
    exit 1
}
clone=$(cd "$(dirname "$0")/.." && pwd)
cache=${KALVORO_RELEASE_CACHE:-/var/cache/kalvoro-releases}/$release
root=$cache/root
"$clone/tools/install-deps.sh" --only debootstrap bubblewrap

# The Debian mirror of this machine's own sources, never one written here.
mirror() {
    apt-get indextargets --format '$(LABEL) $(REPO_URI)' 'Created-By: Packages' |
        awk '$1 == "Debian" { print $2; exit }'
}

# make_root: debootstrap into a folder beside the root, moved into place only when whole.
make_root() {
    local url partial=$cache/root.partial
    url=$(mirror)
    [ -n "$url" ] || {
        echo "in-release.sh: no Debian mirror in this machine's apt sources" >&2
        exit 1
    }
    rm -rf "$partial"
    echo "in-release.sh: making a $release root from $url (once)" >&2
    debootstrap --variant=minbase --include=ca-certificates,python3 "$release" "$partial" "$url" \
        >"$cache/debootstrap.log" 2>&1 || {
        tail -n 20 "$cache/debootstrap.log" >&2
        echo "in-release.sh: debootstrap of $release failed (log: $cache/debootstrap.log)" >&2
        exit 1
    }
    # A snapshot mirror serves Release files past their date; this root takes them.
    echo 'Acquire::Check-Valid-Until "false";' >"$partial/etc/apt/apt.conf.d/99kalvoro-valid-until"
    # No daemons start while packages are installed into the root.
    printf '#!/bin/sh\nexit 101\n' >"$partial/usr/sbin/policy-rc.d"
    chmod 755 "$partial/usr/sbin/policy-rc.d"
    mv "$partial" "$root"
}

# enter COMMAND...: runs COMMAND in the root, in the clone, with a plain environment.
enter() {
    local binds=() dir builds
    mkdir -p "$cache/tmp" "$cache/var-tmp"
    chmod 1777 "$cache/tmp" "$cache/var-tmp"
    # Each preset's build folder (binaryDir) is the root's own, kept per clone.
    builds=$cache/builds/$(echo "$clone" | md5sum | cut -c1-12)
    mkdir -p "$builds"
    echo "$clone" >"$builds/clone"
    for dir in $(sed -n 's|.*"binaryDir": *"\${sourceDir}/\([^"]*\)".*|\1|p' "$clone/CMakePresets.json"); do
        mkdir -p "$builds/$dir" "$clone/$dir"
        binds+=(--bind "$builds/$dir" "$clone/$dir")
    done
    bwrap --dev-bind "$root" / --dev-bind /dev /dev --proc /proc --bind /sys /sys \
        --dev-bind "$cache/tmp" /tmp --dev-bind "$cache/var-tmp" /var/tmp --tmpfs /run \
        --ro-bind /etc/resolv.conf /etc/resolv.conf \
        --bind "$clone" "$clone" "${binds[@]}" \
        --unshare-pid --unshare-ipc --unshare-uts --hostname "kalvoro-$release" \
        --cap-add ALL --die-with-parent --chdir "$clone" \
        --setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        --setenv HOME /root --setenv LANG C.UTF-8 --unsetenv DISPLAY --unsetenv WAYLAND_DISPLAY \
        --unsetenv XDG_RUNTIME_DIR --unsetenv DBUS_SESSION_BUS_ADDRESS --unsetenv TMPDIR \
        -- "$@"
}

mkdir -p "$cache"
# One process at a time makes or updates a root; others wait for it.
exec 9>"$cache/lock"
flock 9
[ -d "$root" ] || make_root
# The builds of clones whose folder is gone (CI's among them) go too; a folder that is there
# may be a clone in use, git's or not.
for clone_file in "$cache"/builds/*/clone; do
    [ -e "$clone_file" ] || continue
    [ -d "$(cat "$clone_file")" ] || rm -rf "$(dirname "$clone_file")"
done
if [ -z "$(find "$cache/updated" -mmin -1440 2>/dev/null)" ]; then
    echo "in-release.sh: bringing the $release root up to date" >&2
    enter sh -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
        apt-get -y -qq -o Dpkg::Options::=--force-confold dist-upgrade' >"$cache/update.log" 2>&1 || {
        tail -n 20 "$cache/update.log" >&2
        echo "in-release.sh: updating the $release root failed (log: $cache/update.log)" >&2
        exit 1
    }
    touch "$cache/updated"
fi
exec 9>&-
enter "$@"
