#!/usr/bin/env bash
# build.sh <preset> [cmake options...] [--target <targets...>]
# Configures with one of CMakePresets.json's presets (dev, ci, asan, fuzz, programs) and builds
# everything, or just the targets named.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
configure=()
targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then
        shift
        targets=("$@")
        break
    fi
    configure+=("$1")
    shift
done
cmake --preset "$preset" "${configure[@]}" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" ${targets[@]:+--target "${targets[@]}"}
