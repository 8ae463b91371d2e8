#!/usr/bin/env bash
# bench/fuse-disk.sh exfat|fat32 MiB -- COMMAND...: runs COMMAND with BENCH_DIR on exFAT or FAT32
# through FUSE, as a memory stick or card is mounted (exfat-fuse; fusefat, whose writing is
# experimental), with room for a source of MiB (run.sh does so). Every look at a file and every
# flush there is a round trip to the file system's daemon.
# Needs root, a loop device and the file system's tools: without them it ends with 77.
set -euo pipefail
format=$1
mib=$2
shift 2
[ "${1:-}" != -- ] || shift
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "the $format disk needs root" >&2; exit 77; }
# shellcheck source-path=SCRIPTDIR/../tests
source "$here/../tests/loop-disk.sh"
work=$(mktemp -d)
trap 'loop_disk_down "$work"; rm -rf "$work"' EXIT
loop_disk_up --format "$format" --allocated "$work" $((mib * 3 + 256))M || exit
BENCH_DIR=$work/fs BENCH_RATE='' XDG_RUNTIME_DIR=$work "$@"
