#!/usr/bin/env bash
# install-deps.sh [more packages...]
# Installs the Debian packages the build and the tests need, and any named; does nothing when
# all are there.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libgtest-dev
    qt6-base-dev libxcb1-dev fonts-liberation2 fonts-dejavu-core
    xvfb xauth xdotool x11-utils openbox wmctrl
    dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi
    sway qt6-wayland
    clang libclang-rt-14-dev valgrind
    dpkg-dev file desktop-file-utils appstream
    e2fsprogs util-linux
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
