#!/usr/bin/env bash
# program-signal-test.sh PROGRAM split|join SIGNAL running|idle
# Starts the built program (partcut for split, partjoin for join) on a virtual display with a
# window manager, on a real ext4 file system on a loop device. "running": types a source of
# 256 MiB into the window, starts the operation, and once its output is 8 MiB under way sends
# the program SIGNAL by its id; "idle": sends it while the window waits for the user. Expects
# the program to end with 128 + the signal, and every file on the disk to hold no blocks past
# its end beyond the file system's map of them; after SIGKILL, which no program can handle, no
# more than the reservation step past it. Everything it starts, mounts or attaches is gone when
# it ends, also on failure. Exits 77 (a skip) where the machine cannot make the disk.
set -euo pipefail
# The X server is started and ended as the desktop tests do it.
# shellcheck source=tests/desktop/x11-session.sh
source "$(dirname "$0")/../desktop/x11-session.sh"
# shellcheck source=tests/devices/device-test.sh
source "$(dirname "$0")/device-test.sh"
# shellcheck source=tests/devices/program-window.sh
source "$(dirname "$0")/program-window.sh"
usage 4 "PROGRAM split|join SIGNAL running|idle" "$@"
program=$1 operation=$2 signal=$3 moment=$4

need_root_and losetup mkfs.ext4 Xvfb openbox xdotool wmctrl

dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvoro signal test.XXXXXX")
wm='' app=''
cleanup() {
    set +e
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null && wait "$app" 2>/dev/null
    if [ -n "$wm" ]; then
        kill "$wm" 2>/dev/null
        wait "$wm" 2>/dev/null
    fi
    loop_disk_down "$dir"
    rm -rf "$dir"
}
on_exit cleanup # after the X server is ended
make_disk "a loop device" "$dir" 1G

source=$dir/fs/src.bin output=$dir/fs/src.001
head -c 256M /dev/zero >"$source"
if [ "$operation" = join ]; then
    mv "$source" "$dir/fs/src.001"
    source=$dir/fs/src.001 output=$dir/fs/src.src
fi
sync -f "$source"

# A display of its own: the first free one of KALVORO_DISPLAYS, waiting while all are taken.
x_server() { start_x_server 1024x768x24 2>/dev/null; }
wait_for --every 1 60 "a free display of ${KALVORO_DISPLAYS:-99-198}" x_server ||
    { echo "FAIL: no X server could start"; exit 1; }
openbox >"$dir/openbox.log" 2>&1 &
wm=$!
wait_for --while "$wm" 60 "openbox to answer as the window manager" wm_answers ||
    { echo "openbox on $DISPLAY:"; cat "$dir/openbox.log"; }

"$program" >"$dir/program.log" 2>&1 &
app=$!
wait_for_window "$app" "$dir/program.log"

if [ "$moment" = running ]; then
    start_operation "$operation" "$source" 200000000
    under_way() { [ "$(stat -c %s "$output" 2>/dev/null || echo 0)" -ge $((8 << 20)) ]; }
    wait_for --while "$app" --every 0.01 30 "8 MiB of the $operation's output" under_way || {
        echo "FAIL: the $operation did not get under way"
        cat "$dir/program.log"
        exit 1
    }
fi
number=$(kill -l "$signal")
kill -s "$signal" "$app"
status=0
wait_until_gone 30 "$app" "the program after SIG$signal" || exit 1
wait "$app" || status=$?
app=''
echo "SIG$signal while $moment: exit status $status"
failed=0
if [ "$status" -ne $((128 + number)) ]; then
    echo "FAIL: expected exit status $((128 + number))"
    failed=1
fi

# Blocks past each file's end: none but the file system's map of them (a few blocks), or
# after a kill what the file services had reserved ahead (at most a 32 MiB step).
allowed=$((64 << 10))
[ "$signal" = KILL ] && allowed=$(((32 << 20) + (64 << 10)))
for file in "$dir/fs"/*; do
    read -r length blocks unit block < <(stat -c '%s %b %B %o' "$file")
    rounded=$(((length + block - 1) / block * block))
    allocated=$((blocks * unit))
    echo "$(basename "$file"): $length bytes, $allocated allocated"
    if [ "$allocated" -gt $((rounded + allowed)) ]; then
        echo "FAIL: $(basename "$file") keeps $((allocated - rounded)) bytes past its end"
        failed=1
    fi
done
exit "$failed"
