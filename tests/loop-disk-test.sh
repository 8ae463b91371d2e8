#!/usr/bin/env bash
# loop-disk-test.sh: the disks of the tests and the benchmark (loop-disk.sh) go with the script
# that made them also when it fails, and only they: a script that ends in a failure leaves no
# mount and no device over its image; a step that fails leaves nothing; removing one disk
# leaves another, made beside it, mounted. Exits 77 (a skip) where the machine cannot make one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/common.sh"
[ "$(id -u)" -eq 0 ] || skip "needs root, for a loop device and mounts"
work=$(mktemp -d "${TMPDIR:-/tmp}/kalvoro loop disk test.XXXXXX")
trap 'bash "$here/loop-disk.sh" down "$work/beside"; rm -rf "$work"' EXIT
mkdir "$work/small" "$work/beside"
# over FOLDER: whether a loop device lies over a file in FOLDER.
over() { losetup -l -n -O BACK-FILE | grep -qF "$1/"; }

# A disk beside, which the others' removal must leave alone.
status=0
bash "$here/loop-disk.sh" up "$work/beside" 64M || status=$?
[ "$status" -ne 77 ] || skip "no loop disk can be made here"
[ "$status" -eq 0 ] || { echo "FAIL: no disk could be made"; exit 1; }

# A script that makes a disk, then fails, its trap removing the disk: over an image in its
# folder, and over one on a tmpfs of its own (a device left over that one would be hidden by
# the tmpfs's lazy unmount: the first case sees it by its image's path).
failing_script() { # failing_script FOLDER [OPTION...]
    local status=0
    mkdir "$1"
    bash -c 'source "$1"; trap "loop_disk_down \"$2\"" EXIT
        loop_disk_up "${@:3}" "$2" 64M || exit 2
        mountpoint -q "$2/fs" && [ -b "$loop_device" ] || exit 3
        exit 1' _ "$here/loop-disk.sh" "$@" || status=$?
    [ "$status" -eq 1 ] || fail "the failing script did not get its disk (status $status)"
    ! mountpoint -q "$1/fs" || fail "the failed script's file system is still mounted"
}
failing_script "$work/failed"
! over "$work/failed" || fail "a loop device still lies over the failed script's image"
failing_script "$work/failed on a tmpfs" --image-room 24M
! mountpoint -q "$work/failed on a tmpfs/image" || fail "the failed script's tmpfs is still mounted"

# A step that fails (no ext4 fits in 4 KiB) leaves nothing, and says why.
status=0
bash "$here/loop-disk.sh" up "$work/small" 4K 2>"$work/said" || status=$?
[ "$status" -eq 1 ] || fail "a disk too small for ext4 gave status $status, not 1"
[ "$(tail -n 1 "$work/said")" = "cannot make the file system" ] ||
    fail "a disk too small for ext4 says: $(tail -n 1 "$work/said")"
! mountpoint -q "$work/small/fs" || fail "the file system that failed is mounted"
! over "$work/small" || fail "a loop device still lies over the image whose file system failed"
[ ! -e "$work/small/loop-disk.made" ] || fail "the failed disk's record is left"

mountpoint -q "$work/beside/fs" || fail "the disk beside was unmounted with the others"
over "$work/beside" || fail "the disk beside lost its loop device with the others"
exit "$failed"
