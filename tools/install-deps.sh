#!/usr/bin/env bash
# install-deps.sh [more packages...]
# Installs the Debian packages the build and the tests need, and any named; does nothing when
# all are there.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libgtest-dev
    qt6-base-dev fonts-liberation2
    xvfb xauth xdotool x11-utils openbox wmctrl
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
