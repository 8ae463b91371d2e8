#!/usr/bin/env bash
# bench/slow-disk.sh [MiB] [BYTES-PER-SECOND]: splits and joins on a disk that writes slowly
# (ext4 on a loop device whose writes the kernel holds to the given rate, 20 MB/s unless told)
# and reports how long the routine went at most without pumping the window's events.
# Needs root, for the loop device and the block-I/O throttle.
set -euo pipefail
mib=${1:-200}
rate=${2:-20000000}
here=$(cd "$(dirname "$0")" && pwd)
bench=${KALVORO_BENCH:-$here/../build/bench/kalvoro_bench}
export QT_QPA_PLATFORM=offscreen
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 2; }
[ -x "$bench" ] || { echo "no benchmark program at $bench; build first" >&2; exit 2; }

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
device=
throttle=
cleanup() {
    [ -n "$throttle" ] && echo "$throttle 0" >"$limits" 2>/dev/null || true
    mountpoint -q "$work/fs" && umount "$work/fs"
    [ -n "$device" ] && losetup -d "$device"
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s $((mib * 3 + 256))M "$work/disk.img"
device=$(losetup --find --show "$work/disk.img")
mkfs.ext4 -q -E lazy_itable_init=0,lazy_journal_init=0,nodiscard "$device"
mkdir "$work/fs"
mount "$device" "$work/fs"
head -c $((mib << 20)) /dev/urandom >"$work/fs/src.bin"
sync

# Control group v1 throttles writeback at the root group; v2 needs the io controller.
limits=/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device
[ -w "$limits" ] || { echo "no block-I/O throttle here ($limits)" >&2; exit 2; }
throttle=$(lsblk -dno MAJ:MIN "$device" | tr -d ' ')
echo "$throttle $rate" >"$limits"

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
