#!/usr/bin/env bash
# common-test.sh: the scripts' shared helpers do what the drivers rely on: wait_for ends once
# its condition holds, gives up saying what it waited for, stops early when the process it
# waits on ends, and keeps to a deadline whatever the locale's decimal mark; wait_until_gone
# fails saying what did not end; wait_still ends once a reading stays put; the load factor lies
# from 1 to 5; skip and fail say SKIP: and FAIL:; tools/skipped-tests.py lists a skip's reason
# from CTest's report.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { # check WHAT COMMAND...: a failure unless COMMAND succeeds
    local what=$1
    shift
    "$@" || fail "$what"
}

# A condition that comes true on the third try.
tries=0
third() { tries=$((tries + 1)) && [ "$tries" -ge 3 ]; }
check "wait_for ends once its condition holds" wait_for 60 "the third try" third
check "wait_for tried until it held" [ "$tries" -eq 3 ]

if wait_for 0.2 "what never comes" false 2>"$work/said"; then
    fail "wait_for returned 0 for a condition that never held"
fi
check "wait_for says what it waited for: $(cat "$work/said")" \
    grep -q "^gave up waiting for what never comes after 0.2 s × " "$work/said"

# A process that has ended by itself (one killed before it exec'd would run this script's trap).
sleep 0 &
helper=$!
wait "$helper"
if wait_for --while "$helper" 60 "a process that ended" false 2>"$work/said"; then
    fail "wait_for returned 0 once the process it waited on had ended"
fi
check "wait_for says the process ended: $(cat "$work/said")" \
    grep -q "process $helper ended first" "$work/said"

# wait_until_gone: returns once the process has ended; of one that stays, fails saying so.
sleep 0.1 &
helper=$!
check "wait_until_gone returns once the process ended" \
    wait_until_gone 60 "$helper" "a process that ends"
sleep 300 &
helper=$!
said=$(wait_until_gone 0.2 "$helper" "a process that stays" 2>/dev/null) && rc=0 || rc=$?
kill "$helper"
wait "$helper" 2>/dev/null || true
check "wait_until_gone gives 1 for a process that stays (got $rc)" [ "$rc" -eq 1 ]
check "wait_until_gone says what did not end: $said" \
    [ "$(head -n 1 <<<"$said")" = "FAIL: a process that stays did not end" ]
check "wait_until_gone describes the process that stays: $said" \
    grep -q "^process $helper (sleep):" <<<"$said"

# wait_still: returns once two readings in a row are the same; of one that always changes, 1.
# The count of readings lies in a file: each is made in a subshell.
echo 0 >"$work/reads"
read_once() { echo $(($(cat "$work/reads") + 1)) >"$work/reads" && cat "$work/reads"; }
settling() { echo $(($(read_once) < 3 ? $(cat "$work/reads") : 3)); }
check "wait_still returns once the reading stays put" wait_still 60 "a settling reading" settling
check "wait_still read until it stayed put (read $(cat "$work/reads") times)" \
    [ "$(cat "$work/reads")" -eq 4 ]
changing() { read_once; }
! wait_still 0.5 "a changing reading" changing 2>/dev/null ||
    fail "wait_still returned 0 for a reading that never stayed put"

# In a locale whose decimal mark is a comma the clock reads "123,456"; the deadline still holds.
locales=$work/locales
mkdir "$locales"
if localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" 2>/dev/null; then
    LOCPATH=$locales LC_ALL=de_DE.UTF-8 bash -c \
        'source "$0/common.sh"; ! wait_for 0.2 "nothing" false 2>/dev/null' "$here" ||
        fail "wait_for does not give up in a German locale"
else
    echo "(no German locale can be compiled here: wait_for not tried in one)"
fi

factor=$(load_factor)
check "the load factor $factor lies from 1 to 5" \
    awk -v f="$factor" 'BEGIN { exit !(f >= 1 && f <= 5) }'

said=$(bash -c 'source "$0/common.sh"; skip "needs a thing"' "$here") && rc=0 || rc=$?
check "skip ends with 77 (got $rc)" [ "$rc" -eq 77 ]
check "skip says SKIP: and why: $said" [ "$said" = "SKIP: needs a thing" ]
said=$(bash -c 'source "$0/common.sh"; fail "a thing"; exit "$failed"' "$here") && rc=0 || rc=$?
check "fail leaves 1 to exit with (got $rc)" [ "$rc" -eq 1 ]
check "fail says FAIL: and what: $said" [ "$said" = "FAIL: a thing" ]

cat >"$work/report.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="here" tests="3" failures="0" skipped="2">
	<testcase name="a_script" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>starting
SKIP: needs root, for a loop device</system-out></testcase>
	<testcase name="Suite.Case" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>[ RUN      ] Suite.Case
/where/Test.cpp:16: Skipped
permissions do not stop root
[  SKIPPED ] Suite.Case (0 ms)</system-out></testcase>
	<testcase name="ran" status="run"><system-out>SKIP: not this one</system-out></testcase>
</testsuite>
XML
"$here/../tools/skipped-tests.py" "$work/report.xml" >"$work/list"
check "the list names the script's reason: $(cat "$work/list")" \
    grep -qxF "  needs root, for a loop device: a_script" "$work/list"
check "the list names GoogleTest's reason" \
    grep -qxF "  permissions do not stop root: Suite.Case" "$work/list"
check "the list leaves out a test that ran" bash -c '! grep -q "not this one" "$0"' "$work/list"
exit "$failed"
