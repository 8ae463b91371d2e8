# shellcheck shell=bash
# Sourced by every test driver, the benchmark and the tools that run the programs: the one way
# they wait for something, and the words they say a skip and a failure in.

# load_factor: how many times slower than when idle this machine runs now, from 1 to 5: the
# processes that want a processor (over the last minute, or now if more) over those this
# script may use. A wait that is long enough on an idle machine is long enough times this.
load_factor() {
    local load running _
    read -r load running _ </proc/loadavg
    LC_ALL=C awk -v l="$load" -v r="${running%/*}" -v n="$(nproc)" 'BEGIN {
        f = (l > r ? l : r) / n
        if (f < 1) f = 1
        if (f > 5) f = 5
        printf "%.1f", f
    }'
}

# scaled SECONDS: SECONDS times the load factor, in whole seconds.
scaled() {
    LC_ALL=C awk -v s="$1" -v f="$(load_factor)" 'BEGIN { printf "%d", s * f + 0.999 }'
}

# gone PID: whether the process (or with -PID, the process group) has ended.
gone() { ! kill -0 -- "$1" 2>/dev/null; }

# wait_for [--while PID] [--every SECONDS] SECONDS WHAT COMMAND...: runs COMMAND until it
# succeeds, for up to SECONDS on an idle machine and the load factor times that on a busy one;
# with --while only while PID (what is to make it succeed) lives. Returns 0 once it succeeds;
# else says on stderr what it waited for (WHAT, as in "the window manager to answer") and how
# long, and returns 1.
wait_for() {
    local pid='' every=0.1
    while :; do
        case $1 in
            --while) pid=$2 ;;
            --every) every=$2 ;;
            *) break ;;
        esac
        shift 2
    done
    local seconds=$1 what=$2 factor now end
    shift 2
    factor=$(load_factor)
    # The clock in microseconds; its decimal mark follows the locale.
    now=${EPOCHREALTIME//[.,]/}
    end=$((now + $(LC_ALL=C awk -v s="$seconds" -v f="$factor" 'BEGIN { printf "%d", s * f * 1e6 }')))
    while :; do
        "$@" && return 0
        if [ -n "$pid" ] && gone "$pid"; then
            # It may have made COMMAND succeed just before it ended.
            "$@" && return 0
            echo "gave up waiting for $what: process $pid ended first" >&2
            return 1
        fi
        now=${EPOCHREALTIME//[.,]/}
        [ "$now" -lt "$end" ] || break
        sleep "$every"
    done
    echo "gave up waiting for $what after $seconds s × $factor for the load" >&2
    return 1
}

# describe_process PID: what a process that did not do what was waited for is doing, for the
# failure's log: its state and where each of its threads sleeps in the kernel, and, where gdb is
# there, each thread's stack.
describe_process() {
    local task
    echo "process $1 ($(cat "/proc/$1/comm" 2>/dev/null || echo gone)):"
    for task in /proc/"$1"/task/*; do
        [ -d "$task" ] || continue
        echo "  thread ${task##*/} $(cut -d' ' -f3 "$task/stat" 2>/dev/null) in $(cat "$task/wchan" 2>/dev/null)"
    done
    if command -v gdb >/dev/null && [ -d "/proc/$1" ]; then
        timeout 60 gdb -p "$1" -batch -nx -ex 'thread apply all bt 12' 2>/dev/null |
            grep -E '^(Thread|#)' || true
    fi
}

# wait_until_gone SECONDS PID WHAT: waits, as wait_for, until the process PID (WHAT, as in "the
# program once its window was closed") has ended; else fails saying that WHAT did not end, and
# returns 1.
wait_until_gone() {
    wait_for "$1" "$3 to end" gone "$2" && return 0
    fail "$3 did not end"
    describe_process "$2"
    return 1
}

# wait_still SECONDS WHAT COMMAND...: runs COMMAND, which prints a reading (of a window's place
# and frame, a picture of the screen), until two readings a step apart are the same: WHAT has
# stayed put. For up to SECONDS, as wait_for; a reading that fails counts as none.
wait_still() {
    local seconds=$1 what=$2
    shift 2
    _still_last=''
    wait_for --every 0.3 "$seconds" "$what to stay put" _reads_as_before "$@"
}
_reads_as_before() {
    local now
    now=$(set -o pipefail && "$@" 2>/dev/null | cksum) || { _still_last='' && return 1; }
    [ "$now" != "$_still_last" ] || return 0
    _still_last=$now
    return 1
}

# skip REASON...: ends the script as a skipped test (77 to CTest), saying what it needs.
skip() {
    echo "SKIP: $*"
    exit 77
}

# fail REASON...: says what failed; the script goes on and should end with $failed.
failed=0
# shellcheck disable=SC2034 # read by the scripts that source this
fail() {
    echo "FAIL: $*"
    failed=1
}
