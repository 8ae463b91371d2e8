# shellcheck shell=bash
# Sourced by the tests on a failing device: ext4 on a loop device over a FUSE file served by
# FAULTY-DEVICE (faulty_device), whose writes fail on demand through $dir/fuse/fault. Needs
# device-test.sh sourced first. Everything it mounts, attaches or starts is gone when the script
# ends, also on failure.

# in_own_mounts "$@": runs the script again in a mount namespace of its own (as root), whose
# mounts no other namespace copies: one that another test makes (unshare --mount) while the
# device is mounted would hold it after the unmount, busy or still claimed, for as long as it
# lives. What is mounted there goes when the script ends.
in_own_mounts() {
    [ -z "${_kalvoro_own_mounts:-}" ] && [ "$(id -u)" -eq 0 ] || return 0
    command -v unshare >/dev/null || return 0
    _kalvoro_own_mounts=1 exec unshare --mount --propagation private "$0" "$@"
}

# make_failing_device FAULTY-DEVICE SIZE WHAT: makes $dir (a new folder, WHAT in its name), the
# device of SIZE (as truncate takes it) and ext4 on it, mounted at $dir/fs. Skips (77) where the
# machine cannot make it.
make_failing_device() {
    local faulty=$1 size=$2 what=$3
    need_root_and losetup mkfs.ext4 fusermount3 mountpoint
    [ -c /dev/fuse ] || skip "needs /dev/fuse, for a FUSE file to put a failing device on"
    dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvoro $what.XXXXXX")
    fuse_pid=''
    trap _failing_device_cleanup EXIT
    mkdir "$dir/fuse"
    truncate -s "$size" "$dir/backing"
    "$faulty" "$dir/backing" "$dir/fuse" 2>"$dir/device.log" &
    fuse_pid=$!
    wait_for --while "$fuse_pid" 10 "the FUSE file to be served" test -e "$dir/fuse/disk" ||
        skip "needs a FUSE file, which cannot be served here: $(cat "$dir/device.log")"
    # Laid out before a fault is armed, so that only the run writes to the device then.
    make_disk "a loop device over a FUSE file" --image "$dir/fuse/disk" \
        --losetup --direct-io=off --mount-options noatime "$dir"
}

_failing_device_cleanup() {
    set +e
    loop_disk_down "$dir"
    if [ -n "$fuse_pid" ]; then
        # The loop device lets go of the FUSE file a moment after it is detached.
        unmount_fuse() { fusermount3 -u "$dir/fuse" 2>/dev/null; }
        wait_for 5 "the FUSE file to be let go of" unmount_fuse
        mountpoint -q "$dir/fuse" && umount -l "$dir/fuse"
        kill "$fuse_pid" 2>/dev/null
        wait "$fuse_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}

# mount_device_again: unmounts the file system and mounts it again, read-only, so that what is
# read is what the device holds, not what the page cache still has. Fails saying why.
mount_device_again() {
    # The kernel may still be carrying out flushes of a run that failed (its queue's requests
    # go on after the program closed it), holding the file system busy for a moment.
    unmount() { umount "$dir/fs" 2>"$dir/mount.log"; }
    wait_for --every 0.2 30 "the file system to be let go of" unmount ||
        { cat "$dir/mount.log"; echo "FAIL: cannot unmount the device"; return 1; }
    # The device can still be held a while after the unmount ("already mounted or mount point
    # busy"), longer after a run whose flushes the kernel went on with (seen: over 10 s with
    # four such devices at work): tried again for a while.
    # shellcheck disable=SC2154 # loop_device: set by loop_disk_up
    mount_again() { mount -o ro,noatime "$loop_device" "$dir/fs" 2>"$dir/mount.log"; }
    wait_for --every 0.2 30 "the device to mount again" mount_again ||
        { cat "$dir/mount.log"; echo "FAIL: cannot mount the device again"; return 1; }
}
