# shellcheck shell=bash
# Sourced by the tests on real devices: their usage check, and their skip (exit 77, the skip
# CTest is told of) where the machine cannot make the device.

# usage COUNT WORDS "$@": ends the script with 2 and its usage unless it was given COUNT
# arguments.
usage() {
    local count=$1 words=$2
    shift 2
    [ $# -eq "$count" ] || {
        echo "usage: $0 $words" >&2
        exit 2
    }
}

# skip WHY...: ends the script as a skipped test.
skip() {
    echo "skipped: $*"
    exit 77
}

# need_root_and TOOL...: skips unless the script runs as root with every TOOL at hand.
need_root_and() {
    [ "$(id -u)" -eq 0 ] || skip "a loop device and mounts need root"
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "no $tool"
    done
}

# wait_while_alive PID COMMAND...: runs COMMAND until it succeeds, for up to ten seconds and
# only while the process PID (what is to make it succeed) lives; returns how COMMAND last ended.
wait_while_alive() {
    local pid=$1 _
    shift
    for _ in $(seq 100); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    "$@"
}
