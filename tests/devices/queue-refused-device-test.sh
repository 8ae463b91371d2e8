#!/usr/bin/env bash
# queue-refused-device-test.sh FAULTY-DEVICE RUN-ROUTINE split|join ROOM-MB WHEN
# Puts ext4 on a loop device over a FUSE file (FAULTY-DEVICE) that runs out of room once the
# run wrote ROOM-MB megabytes (10^6 bytes) to it, and runs the split of 64 MiB into 2 MiB
# segments, or their join, onto it (RUN-ROUTINE) under strace, which makes the kernel refuse
# io_uring_enter with EPERM from its WHEN-th call on: the kernel's queue is refused part-way,
# while it holds flushes whose answers are the device's errors. Expects 4 with the input as it
# was, or 0 with every byte written right on the device (after a remount): never 0 with wrong
# bytes. Everything it mounts, attaches or starts is gone when it ends, also on failure. Exits
# 77 (a skip) where the machine cannot make such a device or has no strace.
set -euo pipefail
# shellcheck source=tests/devices/device-test.sh
source "$(dirname "$0")/device-test.sh"
usage 5 "FAULTY-DEVICE RUN-ROUTINE split|join ROOM-MB WHEN" "$@"
# shellcheck source=tests/devices/failing-device.sh
source "$(dirname "$0")/failing-device.sh"
in_own_mounts "$@"
faulty=$1 run=$2 operation=$3 room=$4 when=$5

need_root_and strace sha256sum
make_failing_device "$faulty" 256M "queue refused"

segment=$((2 << 20))
head -c 64M /dev/urandom >"$dir/whole"
# What each file the run writes must hold, by name: "SUM  NAME" lines for sha256sum -c.
: >"$dir/output-sums"
case $operation in
split)
    cp "$dir/whole" "$dir/fs/src.bin"
    args=(split "$dir/fs/src.bin" "$segment")
    for n in $(seq 1 32); do
        sum=$(dd if="$dir/whole" bs="$segment" skip=$((n - 1)) count=1 status=none | sha256sum)
        printf '%s  src.%03d\n' "${sum%% *}" "$n" >>"$dir/output-sums"
    done
    ;;
join)
    for n in $(seq 1 32); do
        dd if="$dir/whole" of="$(printf '%s/fs/src.%03d' "$dir" "$n")" bs="$segment" \
            skip=$((n - 1)) count=1 status=none
    done
    args=(join "$dir/fs/src.001")
    sum=$(sha256sum <"$dir/whole")
    echo "${sum%% *}  src.src" >>"$dir/output-sums"
    ;;
*)
    echo "unknown operation $operation" >&2
    exit 2
    ;;
esac
(cd "$dir/fs" && sha256sum src.*) >"$dir/input-sums"
sync

echo "room $((room * 1000000))" >"$dir/fuse/fault"
code=0
env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -qq -o "$dir/calls" -e trace=io_uring_enter \
    -e "inject=io_uring_enter:error=EPERM:when=$when+" \
    "$run" "${args[@]}" >"$dir/run.log" || code=$?
failed=$(sed -n 's/^failed //p' "$dir/fuse/fault")
echo "room -1" >"$dir/fuse/fault"
refused=$(grep -c EPERM "$dir/calls" || true)
echo "$operation onto a device out of room after $room MB, io_uring_enter refused from" \
    "call $when on: code $code; $failed writes failed, $refused entries refused"
sed 's/^/  /' "$dir/run.log"

status=0
case $code in
0 | 4) ;;
*)
    echo "FAIL: expected 4, or 0 with every byte right"
    status=1
    ;;
esac
mount_device_again || exit 1
if ! (cd "$dir/fs" && sha256sum --quiet -c "$dir/input-sums"); then
    echo "FAIL: the input changed"
    status=1
fi
if [ "$code" -eq 0 ] && ! (cd "$dir/fs" && sha256sum --quiet -c "$dir/output-sums"); then
    echo "FAIL: 0, but what the device holds is not what was written"
    status=1
fi
exit "$status"
