#!/usr/bin/env bash
# bench/slow-disk.sh [MiB] [BYTES-PER-SECOND] [-- COMMAND...]: makes a disk that writes slowly
# (ext4 on a loop device whose writes the kernel holds to the given rate, 20 MB/s unless told)
# with a random source of MiB (200 unless told) on it. Then runs COMMAND there with BENCH_DIR
# set to the disk's folder and BENCH_RATE to the rate (run.sh does so); without a command,
# splits and joins once and reports how long the routine went at most without pumping the
# window's events. Needs root, a loop device and the block-I/O throttle: without them it ends
# with 77.
set -euo pipefail
mib=${1:-200}
rate=${2:-20000000}
shift $(($# < 2 ? $# : 2))
[ "${1:-}" != -- ] || shift
here=$(cd "$(dirname "$0")" && pwd)
bench=${KALVORO_BENCH:-$here/../build/bench/kalvoro_bench}
[ "$(id -u)" -eq 0 ] || { echo "the slow disk needs root" >&2; exit 77; }
[ -x "$bench" ] || { echo "no benchmark program at $bench; build first" >&2; exit 2; }
# Control group v1 throttles writeback at the root group; v2 needs the io controller.
limits=/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device
[ -w "$limits" ] || { echo "no block-I/O throttle here ($limits)" >&2; exit 77; }

# shellcheck source-path=SCRIPTDIR/../tests
source "$here/../tests/loop-disk.sh"
throttle=
work=$(mktemp -d)
cleanup() {
    [ -z "$throttle" ] || echo "$throttle 0" >"$limits" 2>/dev/null || true
    loop_disk_down "$work"
    rm -rf "$work"
}
trap cleanup EXIT
loop_disk_up --allocated "$work" $((mib * 3 + 256))M || exit
throttle=$(lsblk -dno MAJ:MIN "$loop_device" | tr -d ' ')
echo "$throttle $rate" >"$limits"

if [ $# -gt 0 ]; then
    BENCH_DIR=$work/fs BENCH_RATE=$rate XDG_RUNTIME_DIR=$work "$@"
    exit 0
fi

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
head -c $((mib << 20)) /dev/urandom >"$work/fs/src.bin"
sync
run() { # run OPERATION ARGS...
    local line
    line=$("$bench" "$@")
    echo "  $1: $(sed 's/.*seconds=\([0-9.]*\).*longest_gap_ms=\([0-9.]*\).*/\1 s, longest gap between pumps \2 ms/' <<<"$line")"
}
echo "$mib MiB on a disk that writes $rate bytes a second:"
run split gaps "$work/fs/src.bin" $((32 << 20))
cat "$work"/fs/src.[0-9][0-9][0-9] | cmp - "$work/fs/src.bin"
run join gaps "$work/fs/src.001"
cmp "$work/fs/src.src" "$work/fs/src.bin"
