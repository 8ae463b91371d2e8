# shellcheck shell=bash
# Sourced by the benchmark's disk scripts: ext4, with the journal mkfs gives it, on a loop
# device over a file in a fresh folder.
# loop_disk_up MiB [LOSETUP-OPTION...]: makes the disk and mounts it at $loop_work/fs;
# $loop_device names the device. Returns 77, leaving nothing behind, where no loop device is
# had; 1 where a later step failed (loop_disk_down still removes it).
# loop_disk_down: unmounts and removes whatever loop_disk_up made of it.
loop_work=
loop_device=

loop_disk_up() {
    local mib=$1
    shift
    loop_work=$(mktemp -d) || return 1
    # Blocks of its own for the file: what the loop device writes lands where the disk below
    # set room aside already, as on a partition.
    fallocate -l "${mib}M" "$loop_work/disk.img" 2>/dev/null ||
        truncate -s "${mib}M" "$loop_work/disk.img" || return 1
    loop_device=$(losetup --find --show "$@" "$loop_work/disk.img") ||
        { echo "no loop device here" >&2; loop_disk_down; return 77; }
    # Each step checked: a caller that tests the result runs this without `set -e`.
    mkfs.ext4 -q -E lazy_itable_init=0,lazy_journal_init=0,nodiscard "$loop_device" || return 1
    mkdir "$loop_work/fs" || return 1
    mount "$loop_device" "$loop_work/fs" || return 1
}

loop_disk_down() {
    [ -n "$loop_work" ] || return 0
    ! mountpoint -q "$loop_work/fs" || umount "$loop_work/fs"
    [ -z "$loop_device" ] || losetup -d "$loop_device"
    rm -rf "$loop_work"
    loop_work='' loop_device=''
}
