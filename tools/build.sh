#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...] [--target <targets...>]
# Configures (Release unless told otherwise) and builds everything, or just the targets named.
set -euo pipefail
dir=$1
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
cmake -S "$(dirname "$0")/.." -B "$dir" -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" ${targets[@]:+--target "${targets[@]}"}
