#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the splitter
# (./run.sh partjoin starts the merger).
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-partcut}
case "$program" in
    partcut | partjoin) ;;
    *) echo "usage: ./run.sh [partcut|partjoin]" >&2; exit 2 ;;
esac
tools/install-deps.sh
tools/build.sh build
binary=build/$program/app/$program
if [ ! -x "$binary" ]; then
    echo "Built. The $program window is not part of this build yet."
    exit 0
fi
exec "$binary"
