#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
tools/build.sh build -DBUILD_TESTING=ON "$@"
tests/no-process-left.py ctest --test-dir build --output-on-failure -j"$(nproc)"
