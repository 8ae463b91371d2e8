#!/usr/bin/env bash
# failing-device-test.sh FAULTY-DEVICE RUN-ROUTINE split|join ERRNO
# Puts ext4 on a loop device over a FUSE file (FAULTY-DEVICE) whose writes fail with ERRNO for
# a while, runs the split or the join of 16 MiB onto it (RUN-ROUTINE) while the device fails
# its first writes, and expects 4 with the input unchanged on the device: never 0. Where strace
# is at hand, shows what each flush and wait of the run got from the kernel. Everything it
# mounts, attaches or starts is gone when it ends, also on failure. Exits 77 (a skip) where the
# machine cannot make such a device.
set -euo pipefail
# shellcheck source=tests/devices/device-test.sh
source "$(dirname "$0")/device-test.sh"
usage 4 "FAULTY-DEVICE RUN-ROUTINE split|join ERRNO" "$@"
# shellcheck source=tests/devices/failing-device.sh
source "$(dirname "$0")/failing-device.sh"
in_own_mounts "$@"
faulty=$1 run=$2 operation=$3 error=$4

make_failing_device "$faulty" 128M "failing device"

case $operation in
split)
    head -c 16M /dev/urandom >"$dir/fs/src.bin"
    args=(split "$dir/fs/src.bin" 4194304)
    ;;
join)
    head -c 16M /dev/urandom >"$dir/whole"
    for n in 1 2 3 4; do
        dd if="$dir/whole" of="$dir/fs/src.00$n" bs=4M skip=$((n - 1)) count=1 status=none
    done
    args=(join "$dir/fs/src.001")
    ;;
*)
    echo "unknown operation $operation" >&2
    exit 2
    ;;
esac
(cd "$dir/fs" && sha256sum src.*) >"$dir/sums"
sync

# The device fails its next four writes: the first windows of the run's writeback.
echo "$error 4" >"$dir/fuse/fault"
trace=()
if command -v strace >/dev/null; then
    # A sanitizer's leak check cannot run under a tracer; the routine tests check leaks.
    trace=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
        strace -qq -o "$dir/calls" -e 'trace=sync_file_range,fdatasync,fsync,close,write' -Z)
fi
code=0
"${trace[@]}" "$run" "${args[@]}" || code=$?
failed=$(sed -n 's/^failed //p' "$dir/fuse/fault")
# Failures the run did not meet must not fail what follows.
echo "$error 0" >"$dir/fuse/fault"
echo "$operation onto a device failing its writes with $error: code $code; $failed writes failed"
sed 's/^/  /' "$dir/device.log"
if [ -f "$dir/calls" ]; then
    echo "what failed in the run, as the kernel told it:"
    sed 's/^/  /' "$dir/calls"
fi

status=0
if [ "${failed:-0}" -eq 0 ]; then
    echo "FAIL: the device failed no write while the $operation ran, so nothing was tried"
    status=1
fi
if [ "$code" -ne 4 ]; then
    echo "FAIL: expected code 4"
    status=1
fi
mount_device_again || exit 1
if ! (cd "$dir/fs" && sha256sum --quiet -c "$dir/sums"); then
    echo "FAIL: the input changed"
    status=1
fi
exit "$status"
