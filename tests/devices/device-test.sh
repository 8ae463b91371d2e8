# shellcheck shell=bash
# Sourced by the tests on real devices: their usage check, and their skip where the machine
# cannot make the device; the waits, skips and failures of every driver (common.sh).
# shellcheck source=tests/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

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

# need_root_and TOOL...: skips unless the script runs as root with every TOOL at hand.
need_root_and() {
    [ "$(id -u)" -eq 0 ] || skip "needs root, for a loop device and mounts"
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "needs $tool, which is not installed"
    done
}
