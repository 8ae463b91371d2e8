#!/usr/bin/env bash
# Installs what is missing, builds into build-programs/ and starts the splitter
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
# Without a session bus libdbus would start one by itself, which outlives the window: the
# program goes without one then.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS=disabled:
fi
exec "build-programs/$program/app/$program"
