#!/usr/bin/env bash
# ./test.sh [--preset NAME] [cmake options...]
# Installs what is missing, builds (CMakePresets.json's dev preset unless told otherwise) and
# runs every test, in a home and temporary folder of their own that go when they end; fails too
# when the tests leave a process running. Ends with what skipped and why.
set -euo pipefail
cd "$(dirname "$0")"
preset=dev
if [ "${1:-}" = --preset ]; then
    preset=$2
    shift 2
fi
tools/install-deps.sh --tests
tools/build.sh "$preset" "$@"

# What the tests and the tools they start leave in a home or the temporary folder (caches,
# settings, Qt's runtime folder, lintian's files) goes with this folder. The test user, whom
# root runs tests as, may enter it and write to its temporary folder.
session=$(mktemp -d "${TMPDIR:-/tmp}/kalvoro-tests.XXXXXX")
trap 'rm -rf "$session"' EXIT
chmod 755 "$session"
mkdir -m 700 "$session/home" "$session/runtime"
mkdir -m 1777 "$session/tmp"
status=0
env HOME="$session/home" XDG_CACHE_HOME="$session/home/.cache" \
    XDG_CONFIG_HOME="$session/home/.config" XDG_DATA_HOME="$session/home/.local/share" \
    XDG_STATE_HOME="$session/home/.local/state" XDG_RUNTIME_DIR="$session/runtime" \
    TMPDIR="$session/tmp" DBUS_SESSION_BUS_ADDRESS=disabled: \
    tests/no-process-left.py ctest --preset "$preset" -j"$(nproc)" \
    --output-junit "$session/tests.xml" || status=$?
tools/skipped-tests.py "$session/tests.xml" || true
exit "$status"
