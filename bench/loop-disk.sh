# shellcheck shell=bash
# Sourced by the benchmark's disk scripts: a file system on a loop device over a file in a fresh
# folder; ext4, with the journal mkfs gives it, unless loop_format says exfat or fat32 (mounted
# through FUSE, as exfat-fuse or fusefat do for a stick).
# loop_disk_up MiB [LOSETUP-OPTION...]: makes the disk and mounts it at $loop_work/fs;
# $loop_device names the device. Returns 77, leaving nothing behind, where no loop device or
# no tool for the file system is had; 1 where a later step failed (loop_disk_down still
# removes it).
loop_format=ext4
# loop_disk_down: unmounts and removes whatever loop_disk_up made of it.
loop_work=
loop_device=

loop_disk_up() {
    local mib=$1
    shift
    if [ "$loop_format" = exfat ] && ! command -v mkfs.exfat mount.exfat-fuse >/dev/null; then
        echo "no exFAT tools here (Debian packages exfatprogs, exfat-fuse)" >&2
        return 77
    fi
    if [ "$loop_format" = fat32 ] && ! command -v mkfs.vfat fusefat >/dev/null; then
        echo "no FAT tools here (Debian packages dosfstools, fusefat)" >&2
        return 77
    fi
    loop_work=$(mktemp -d) || return 1
    # Blocks of its own for the file: what the loop device writes lands where the disk below
    # set room aside already, as on a partition.
    fallocate -l "${mib}M" "$loop_work/disk.img" 2>/dev/null ||
        truncate -s "${mib}M" "$loop_work/disk.img" || return 1
    loop_device=$(losetup --find --show "$@" "$loop_work/disk.img") ||
        { echo "no loop device here" >&2; loop_disk_down; return 77; }
    # Each step checked: a caller that tests the result runs this without `set -e`.
    mkdir "$loop_work/fs" || return 1
    if [ "$loop_format" = exfat ]; then
        mkfs.exfat "$loop_device" >/dev/null || return 1
        mount.exfat-fuse -o quiet "$loop_device" "$loop_work/fs" || return 1
    elif [ "$loop_format" = fat32 ]; then
        mkfs.vfat -F 32 "$loop_device" >/dev/null || return 1
        # It reports its volume on standard output.
        fusefat -o rw+ "$loop_device" "$loop_work/fs" >/dev/null || return 1
    else
        mkfs.ext4 -q -E lazy_itable_init=0,lazy_journal_init=0,nodiscard "$loop_device" ||
            return 1
        mount "$loop_device" "$loop_work/fs" || return 1
    fi
}

loop_disk_down() {
    [ -n "$loop_work" ] || return 0
    ! mountpoint -q "$loop_work/fs" || umount "$loop_work/fs"
    [ -z "$loop_device" ] || losetup -d "$loop_device"
    rm -rf "$loop_work"
    loop_work='' loop_device=''
}
