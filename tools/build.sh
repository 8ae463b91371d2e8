#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configures (Release unless told) and builds.
set -euo pipefail
dir=$1
shift
cmake -S "$(dirname "$0")/.." -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
