#!/usr/bin/env bash
# install-deps.sh [--tests | --only] [more packages...]
# Installs the Debian packages that building and running the programs need; with --tests also
# what the tests, the benchmark and CI use; and any packages named (with --only, just those).
# Does nothing when all are there; where they cannot be installed (no root, no sudo), stops and
# says how to install them. Scripts run side by side install one at a time.
set -euo pipefail

# known PACKAGE...: the first of the packages that apt knows here (the last when none is).
known() {
    local p
    for p in "$@"; do
        apt-cache show "$p" >/dev/null 2>&1 && break
    done
    echo "$p"
}

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-svg-dev libxcb1-dev libwayland-dev liburing-dev fonts-liberation2
)
if [ "${1:-}" = --only ]; then
    shift
    packages=()
elif [ "${1:-}" = --tests ]; then
    shift
    packages+=(
        libgtest-dev
        fonts-dejavu-core
        xvfb xauth xdotool x11-utils x11-xserver-utils openbox wmctrl
        # KWin's global shortcuts (Alt+Tab): kglobalacceld in Plasma 6, kglobalaccel5 in 5.
        xfwm4 icewm mutter kwin-x11 "$(known kglobalacceld libkf5globalaccel-bin)"
        kwin-wayland plasma-wayland-protocols
        kwin-style-breeze tint2 x11-apps netpbm stress-ng
        dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi
        sway grim wtype qt6-wayland weston xwayland gnome-shell
        clang libclang-rt-dev valgrind
        dpkg-dev file desktop-file-utils appstream appstream-compose lintian man-db
        e2fsprogs util-linux locales libc-l10n
        clang-format shellcheck
        libfuse3-dev fuse3 strace exfatprogs exfat-fuse dosfstools fusefat
    )
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# stop: ends with the command that installs what is missing, for whoever may run it.
stop() {
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with 'sudo apt-get install --no-install-recommends ${missing[*]}'" >&2
    echo "(as root, the same without sudo), then run this again." >&2
    exit 1
}
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || stop
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Scripts side by side (builds in other clones) wait for each other: the lock is taken on
# apt-get itself, which every user may open.
exec 9</usr/bin/apt-get
flock 9
"${sudo[@]}" apt-get update -qq || stop
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || stop
