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
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM split|join SIGNAL running|idle" >&2; exit 2; }
program=$1 operation=$2 signal=$3 moment=$4

skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "a loop device and mounts need root"
for tool in losetup mkfs.ext4 Xvfb openbox xdotool wmctrl; do
    command -v "$tool" >/dev/null || skip "no $tool"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvoro signal test.XXXXXX")
loop='' mounted='' xvfb='' wm='' app=''
cleanup() {
    set +e
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null && wait "$app" 2>/dev/null
    # Ended, not killed, so that the server removes its lock.
    for pid in "$wm" "$xvfb"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ -n "$mounted" ]; then
        umount "$dir/fs" 2>/dev/null || umount -l "$dir/fs"
    fi
    [ -n "$loop" ] && losetup -d "$loop"
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/fs"
truncate -s 1G "$dir/disk.img"
loop=$(losetup --find --show "$dir/disk.img" 2>/dev/null) || skip "no loop device to be had"
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0,nodiscard "$loop"
mount "$loop" "$dir/fs"
mounted=yes

source=$dir/fs/src.bin output=$dir/fs/src.001
head -c 256M /dev/zero >"$source"
if [ "$operation" = join ]; then
    mv "$source" "$dir/fs/src.001"
    source=$dir/fs/src.001 output=$dir/fs/src.src
fi
sync -f "$source"

# A display of its own: the first free one of KALVORO_DISPLAYS (FIRST-LAST, as the desktop
# drivers read it; waiting while all are taken), else the first free one the server finds.
numbers=any
[ -z "${KALVORO_DISPLAYS:-}" ] || numbers=$(seq "${KALVORO_DISPLAYS%-*}" "${KALVORO_DISPLAYS#*-}")
for _ in $(seq 60); do
    for number in $numbers; do
        # The server writes its number once it is ready; one whose number is taken ends at once.
        : >"$dir/display"
        display=()
        [ "$number" = any ] || display=(":$number")
        Xvfb "${display[@]}" -displayfd 5 -screen 0 1024x768x24 -nolisten tcp \
            5>"$dir/display" >"$dir/xvfb.log" 2>&1 &
        xvfb=$!
        for _ in $(seq 100); do
            [ -s "$dir/display" ] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        [ -s "$dir/display" ] && break 2
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        xvfb=''
    done
    [ -n "$xvfb" ] && break
    sleep 1 # every number taken: wait for one to be given back
done
[ -n "$xvfb" ] || { echo "no X server could be started: $(cat "$dir/xvfb.log")"; exit 1; }
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

"$program" >"$dir/program.log" 2>&1 &
app=$!
id=''
for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { echo "the program showed no window"; exit 1; }
sleep 0.5 # let the window manager settle the frame and the focus

if [ "$moment" = running ]; then
    # The keys go where the keyboard is: wait until that is the window.
    for _ in $(seq 100); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && break
        xdotool windowactivate "$id" >/dev/null 2>&1 || true
        sleep 0.1
    done
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] || { echo "the window never got the keyboard"; exit 1; }
    xdotool type --delay 2 "$source"
    if [ "$operation" = split ]; then
        xdotool key Tab
        xdotool type --delay 2 200000000
        xdotool key Tab Tab space # past Browse... to the split button
    else
        xdotool key Tab Tab space # past Browse... to the join button
    fi
    for _ in $(seq 3000); do
        size=$(stat -c %s "$output" 2>/dev/null || echo 0)
        [ "$size" -ge $((8 << 20)) ] && break
        kill -0 "$app" 2>/dev/null || break
        sleep 0.01
    done
    [ "${size:-0}" -ge $((8 << 20)) ] || {
        echo "the $operation did not get under way"
        cat "$dir/program.log"
        exit 1
    }
fi
number=$(kill -l "$signal")
kill -s "$signal" "$app"
status=0
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
    echo "FAILED: the program did not end within 30 s of SIG$signal"
    exit 1
fi
wait "$app" || status=$?
app=''
echo "SIG$signal while $moment: exit status $status"
failed=0
if [ "$status" -ne $((128 + number)) ]; then
    echo "FAILED: expected exit status $((128 + number))"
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
        echo "FAILED: $(basename "$file") keeps $((allocated - rounded)) bytes past its end"
        failed=1
    fi
done
exit "$failed"
