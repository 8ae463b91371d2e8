#!/usr/bin/env bash
# bench/journaled-disk.sh MiB -- COMMAND...: runs COMMAND with BENCH_DIR on the file system
# most disks have, ext4 with its journal, with room for a source of MiB (run.sh does so). The
# disk is a loop device that writes to its file with direct I/O: no cache lies between the
# file system and the disk below, so a flush reaches that disk as it would from a partition
# (the slow disk's loop device writes through its file's page cache instead). Needs root and
# a loop device that can write with direct I/O: without them it ends with 77.
set -euo pipefail
mib=$1
shift
[ "${1:-}" != -- ] || shift
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "the journaled disk needs root" >&2; exit 77; }
# shellcheck source-path=SCRIPTDIR/../tests
source "$here/../tests/loop-disk.sh"
work=$(mktemp -d)
trap 'loop_disk_down "$work"; rm -rf "$work"' EXIT
loop_disk_up --allocated --losetup --direct-io=on "$work" $((mib * 3 + 256))M || exit
# losetup falls back to the page cache, with a warning, where its file takes no direct I/O.
[ "$(cat "/sys/block/${loop_device#/dev/}/loop/dio")" = 1 ] ||
    { echo "the loop device cannot write with direct I/O here" >&2; exit 77; }
# Not held to a rate, whatever the caller was.
BENCH_DIR=$work/fs BENCH_RATE='' XDG_RUNTIME_DIR=$work "$@"
