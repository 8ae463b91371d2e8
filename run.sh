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
tools/build.sh programs --target "$program"
exec "build/$program/app/$program"
