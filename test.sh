#!/usr/bin/env bash
# ./test.sh [--preset NAME] [cmake options...]
# Installs what is missing, builds (CMakePresets.json's dev preset unless told otherwise) and
# runs every test; fails too when the tests leave a process running.
set -euo pipefail
cd "$(dirname "$0")"
preset=dev
if [ "${1:-}" = --preset ]; then
    preset=$2
    shift 2
fi
tools/install-deps.sh --tests
tools/build.sh "$preset" "$@"
tests/no-process-left.py ctest --preset "$preset" -j"$(nproc)"
