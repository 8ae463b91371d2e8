# shellcheck shell=bash
# Sourced by the tests on real devices: their usage check, their disks (loop-disk.sh) and their
# skip where the machine cannot make them; the waits, skips and failures of every driver
# (common.sh).
# shellcheck source=tests/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
# shellcheck source=tests/loop-disk.sh
source "$(dirname "${BASH_SOURCE[0]}")/../loop-disk.sh"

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

# make_disk WHAT [OPTION...] FOLDER [SIZE]: loop_disk_up with the rest; skips where the machine
# cannot make the disk (it needs WHAT), and ends the script with a failure where a step failed.
# The caller's trap runs loop_disk_down FOLDER.
make_disk() {
    local what=$1 status=0
    shift
    loop_disk_up "$@" || status=$?
    [ "$status" -ne 77 ] || skip "needs $what, and none is to be had here"
    [ "$status" -eq 0 ] || { echo "FAIL: cannot make the disk"; exit 1; }
}

# need_root_and TOOL...: skips unless the script runs as root with every TOOL at hand.
need_root_and() {
    [ "$(id -u)" -eq 0 ] || skip "needs root, for a loop device and mounts"
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "needs $tool, which is not installed"
    done
}
