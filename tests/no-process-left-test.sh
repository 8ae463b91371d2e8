#!/usr/bin/env bash
# no-process-left-test.sh: the guard of ./test.sh (no-process-left.py) fails a run that leaves
# a session bus running, whether the bus lies below it (a dbus-daemon that forked off) or
# outside it but started for the run (it carries the run's mark), and ends that bus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/common.sh"
work=$(mktemp -d)
outside=''
cleanup() {
    [ -z "$outside" ] || kill "$outside" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A bus that forks off and stays: the guard names it, ends it and fails.
rc=0
"$here/no-process-left.py" dbus-daemon --session --fork --print-pid=1 \
    --address="unix:dir=$work" >"$work/pid" 2>"$work/guard.log" || rc=$?
bus=$(head -n 1 "$work/pid")
[ "$rc" -eq 1 ] || fail "the guard exited $rc with a bus left running"
grep -q "^  $bus dbus-daemon" "$work/guard.log" || fail "the guard did not name the bus: $(cat "$work/guard.log")"
gone "$bus" || { kill "$bus"; fail "the guard left the bus running"; }

# A process outside the guard's tree with the run's mark, as a bus started for the run by a
# service manager would be.
started() { [ -s "$work/mark" ]; }
"$here/no-process-left.py" bash -c 'source "$1/common.sh"; echo "$KALVORO_NO_PROCESS_LEFT" >"$0/mark"
    wait_for 30 "the marked process to start" test -e "$0/outside"' "$work" "$here" 2>"$work/guard.log" &
guard=$!
rc=0
if wait_for --while "$guard" 10 "the guarded command to tell its mark" started; then
    KALVORO_NO_PROCESS_LEFT=$(cat "$work/mark") sleep 300 &
    outside=$!
    touch "$work/outside"
fi
wait "$guard" || rc=$?
[ "$rc" -eq 1 ] || fail "the guard exited $rc with a marked process left running"
[ -z "$outside" ] || grep -q "^  $outside sleep 300" "$work/guard.log" ||
    fail "the guard did not name the marked process: $(cat "$work/guard.log")"
if [ -n "$outside" ]; then
    wait_until_gone 5 "$outside" "the marked process the guard ends" || true
    wait "$outside" 2>/dev/null || true
    outside=''
fi
exit "$failed"
