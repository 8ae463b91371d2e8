#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# unprivileged-tests.sh <test binaries...>
# Runs test binaries, side by side, as an ordinary user, whom permissions stop as they stop a
# real user (root passes every one). Run as anyone else, the other tests run as an ordinary
# user already: exits 77, a skip to CTest.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to run as another, ordinary user; every other test runs as one already"
    exit 77
fi
source "$(dirname "$0")/test-user.sh"
# The build tree may lie below a folder the user cannot enter; the binaries stand alone.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
chmod 755 "$bin"
pids=()
for test in "$@"; do
    install -m 755 "$test" "$bin/"
    name=$(basename "$test")
    # Leak suppressions (a sanitizer build's) lie where that user may not read.
    as_test_user env -u LSAN_OPTIONS TMPDIR=/tmp DBUS_SESSION_BUS_ADDRESS=disabled: "$bin/$name" --gtest_brief=1 >"$bin/$name.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    name=$(basename "${@:i+1:1}")
    if wait "${pids[i]}"; then
        echo "-- $name as $test_user: passed"
    else
        echo "FAIL: $name as $test_user"
        status=1
    fi
    cat "$bin/$name.log"
done
exit $status
