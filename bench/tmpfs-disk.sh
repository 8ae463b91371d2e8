#!/usr/bin/env bash
# bench/tmpfs-disk.sh MiB -- COMMAND...: runs COMMAND with BENCH_DIR on a tmpfs of its own, with
# room for a source of MiB (run.sh does so): a file system in memory, where a flush costs
# nothing and what the program asks of the file system besides its writes shows alone.
# Needs root: without it it ends with 77.
set -euo pipefail
mib=$1
shift
[ "${1:-}" != -- ] || shift
[ "$(id -u)" -eq 0 ] || { echo "the tmpfs needs root" >&2; exit 77; }
work=$(mktemp -d)
cleanup() {
    ! mountpoint -q "$work" || umount "$work"
    rmdir "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=$((mib * 3 + 64))m,mode=0700 kalvoro-bench "$work"
BENCH_DIR=$work BENCH_RATE='' XDG_RUNTIME_DIR=$work "$@"
