#!/usr/bin/env bash
# unprivileged-tests.sh <build-dir> <test binaries...>
# Runs test binaries as an ordinary user, whom permissions stop as they stop a real user (root
# passes every one).
set -euo pipefail
build=$1
shift
source "$(dirname "$0")/test-user.sh"
# The build tree may lie below a folder the user cannot enter; the binaries stand alone.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
chmod 755 "$bin"
status=0
for test in "$@"; do
    install -m 755 "$build/$test" "$bin/"
    echo "-- $(basename "$test") as $test_user"
    as_test_user env TMPDIR=/tmp "$bin/$(basename "$test")" --gtest_brief=1 || status=1
done
exit $status
