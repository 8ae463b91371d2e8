#!/usr/bin/env bash
# The one way the tests and the benchmark make a disk: a file system on a loop device over an
# image, mounted at FOLDER/fs. The device tests and the benchmark's disks source it
# (loop_disk_up, loop_disk_down); the C++ tests' LoopDisk runs it (loop-disk.sh up|down ...).
# Each mount and device is written down in FOLDER/loop-disk.made as it is made, and
# loop_disk_down removes just those, newest first: never a device or mount found by its name.

# Its waits are the tests' own (wait_for), where the caller has not brought them already.
# shellcheck source=tests/common.sh
declare -F wait_for >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# loop_disk_up [OPTION...] FOLDER [SIZE]: a file system of SIZE (as truncate takes it) on a loop
# device over a new image FOLDER/disk.img, mounted at FOLDER/fs; sets loop_device. FOLDER is
# there already. Options:
#   --format ext4|exfat|fat32  ext4 (with the journal mkfs gives it) unless told; exFAT and
#       FAT32 through FUSE, as exfat-fuse and fusefat mount a stick
#   --image FILE  the device over FILE, which is there already, instead of a new image
#   --image-room BYTES  the image on a tmpfs of BYTES mounted for it at FOLDER/image: once that
#       is full, the device fails the writes the kernel makes long after a program's write()
#       returned; the file system's own blocks (inode tables, journal) are kept few, to fit
#   --allocated  the image's blocks allocated ahead: what the loop device writes lands where
#       the disk below set room aside, as on a partition
#   --mount-options OPTIONS  for mount (ext4)
#   --losetup OPTION  one more option for losetup (--direct-io=on, say)
# Everything is written when it returns, so that only a program writes to the device later.
# Returns 77 where the machine cannot make it (not root, no loop device, no tools for the file
# system), 1 where a step failed, saying why on stderr (its last line); either way nothing it
# made is left. Each step is checked: callers test the result, which runs it without `set -e`.
loop_disk_up() {
    local format=ext4 image='' room='' allocated='' options=() losetup=() folder size
    while [ $# -gt 0 ]; do
        case $1 in
        --format) format=$2 ;;
        --image) image=$2 ;;
        --image-room) room=$2 ;;
        --mount-options) options=(-o "$2") ;;
        --losetup) losetup+=("$2") ;;
        --allocated)
            allocated=yes
            shift
            continue
            ;;
        *) break ;;
        esac
        shift 2
    done
    folder=$1 size=${2:-}
    loop_device=''
    [ "$(id -u)" -eq 0 ] || { echo "making a loop device and mounting it needs root" >&2; return 77; }
    local tools=(losetup mountpoint) tool
    case $format in
    ext4) tools+=(mkfs.ext4) ;;
    exfat) tools+=(mkfs.exfat mount.exfat-fuse) ;;
    fat32) tools+=(mkfs.vfat fusefat) ;;
    *) echo "no file system $format here" >&2; return 1 ;;
    esac
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null ||
            { echo "no $tool here, for $format on a loop device" >&2; return 77; }
    done
    local made=$folder/loop-disk.made
    : >>"$made" || { echo "cannot write in $folder" >&2; return 1; }
    if [ -z "$image" ]; then
        local images=$folder
        if [ -n "$room" ]; then
            images=$folder/image
            mkdir -p "$images" && echo "mount $images" >>"$made" &&
                mount -t tmpfs -o "size=$room" tmpfs "$images" ||
                { _loop_disk_undo "$folder" "cannot mount a tmpfs for the disk image"; return; }
        fi
        image=$images/disk.img
        if [ -n "$allocated" ]; then
            fallocate -l "$size" "$image" 2>/dev/null || truncate -s "$size" "$image"
        else
            truncate -s "$size" "$image"
        fi || { _loop_disk_undo "$folder" "cannot make the disk image"; return; }
    fi
    loop_device=$(losetup --find --show "${losetup[@]}" "$image") || {
        loop_device=''
        _loop_disk_undo "$folder" "no loop device to be had (losetup --find failed)" 77
        return
    }
    echo "device $loop_device" >>"$made" &&
        mkdir -p "$folder/fs" && echo "mount $folder/fs" >>"$made" ||
        { _loop_disk_undo "$folder" "cannot write in $folder"; return; }
    case $format in
    exfat)
        mkfs.exfat "$loop_device" >/dev/null || { _loop_disk_undo "$folder" "cannot make exFAT"; return; }
        mount.exfat-fuse -o quiet "$loop_device" "$folder/fs"
        ;;
    fat32)
        mkfs.vfat -F 32 "$loop_device" >/dev/null || { _loop_disk_undo "$folder" "cannot make FAT32"; return; }
        # It reports its volume on standard output.
        fusefat -o rw+ "$loop_device" "$folder/fs" >/dev/null
        ;;
    ext4)
        local small=()
        [ -z "$room" ] || small=(-N 64 -J size=1)
        mkfs.ext4 -q -F "${small[@]}" -E lazy_itable_init=0,lazy_journal_init=0,nodiscard \
            "$loop_device" || { _loop_disk_undo "$folder" "cannot make the file system"; return; }
        mount "${options[@]}" "$loop_device" "$folder/fs"
        ;;
    esac || { _loop_disk_undo "$folder" "cannot mount the file system"; return; }
}

# loop_disk_down FOLDER: unmounts and detaches what loop_disk_up made in FOLDER, newest first;
# the files it made stay for the caller to remove with FOLDER.
loop_disk_down() {
    local made=$1/loop-disk.made line i status=0 lines=()
    [ -f "$made" ] || return 0
    mapfile -t lines <"$made"
    for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
        line=${lines[i]}
        case $line in
        # A file system gone read-only after failed writes, or still busy, is let go of lazily.
        mount\ *)
            ! mountpoint -q "${line#mount }" || umount "${line#mount }" 2>/dev/null ||
                umount -l "${line#mount }" || status=1
            ;;
        # A device still held open (udev probing what was made on it) is detached only at its
        # last close: waited for, so that what it lay over can go once this returns.
        device\ *)
            losetup -d "${line#device }" &&
                wait_for 30 "${line#device } to be let go of" _loop_device_free "${line#device }" ||
                status=1
            ;;
        esac
    done
    rm -f "$made"
    return "$status"
}

# _loop_device_free DEVICE: whether DEVICE lies over no file any more.
_loop_device_free() { [ -z "$(losetup -n -O BACK-FILE "$1" 2>/dev/null)" ]; }

# _loop_disk_undo FOLDER WHY [STATUS]: removes what loop_disk_up made so far, says WHY, and
# returns STATUS (1 unless told).
_loop_disk_undo() {
    loop_disk_down "$1"
    loop_device=''
    echo "$2" >&2
    return "${3:-1}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case ${1:-} in
    up | down) "loop_disk_$1" "${@:2}" ;;
    *)
        echo "usage: $0 up [OPTION...] FOLDER SIZE | down FOLDER" >&2
        exit 2
        ;;
    esac
fi
