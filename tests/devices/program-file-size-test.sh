#!/usr/bin/env bash
# program-file-size-test.sh PROGRAM split|join
# Starts the built program (partcut for split, partjoin for join) on a virtual display with a
# window manager, with a file-size limit (ulimit -f) of 2 MiB, and has it split or join 4 MiB
# in a folder whose path has spaces. A write past the limit must be a failure with its reason,
# not the end of the program: it ends in 4, saying "cannot write '…': File too large" on stderr
# (which it prints for a 4 alone), goes on running with no file of the folder left open, and
# ends by SIGTERM as it always does (143).
# Everything it starts is gone when it ends, also on failure.
set -euo pipefail
# The X server is started and ended as the desktop tests do it.
# shellcheck source=tests/desktop/x11-session.sh
source "$(dirname "$0")/../desktop/x11-session.sh"
# shellcheck source=tests/devices/device-test.sh
source "$(dirname "$0")/device-test.sh"
# shellcheck source=tests/devices/program-window.sh
source "$(dirname "$0")/program-window.sh"
usage 2 "PROGRAM split|join" "$@"
program=$1 operation=$2

for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || skip "needs $tool, which is not installed"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvoro file size test.XXXXXX")
on_exit "rm -rf $(printf %q "$dir")"
mkdir "$dir/files"
source=$dir/files/src.bin
head -c 4M /dev/urandom >"$source"
if [ "$operation" = join ]; then
    mv "$source" "$dir/files/src.001"
    source=$dir/files/src.001
fi

x_server() { start_x_server 1024x768x24 2>/dev/null; }
wait_for --every 1 60 "a free display of ${KALVORO_DISPLAYS:-99-198}" x_server ||
    { echo "FAIL: no X server could start"; exit 1; }
start_window_manager || { echo "FAIL: openbox did not start"; exit 1; }

# The limit is the program's alone, in blocks of 1024 bytes.
limited() { ulimit -f 2048 && exec "$@"; }
start_server "$dir/program.log" limited "$program"
app=$server_pid
wait_for_window "$app" "$dir/program.log"
start_operation "$operation" "$source" 3000000

said() { grep -q "File too large" "$dir/program.log"; }
wait_for --while "$app" 60 "the program to say why the $operation failed" said || true
failed=0
if gone "$app"; then
    status=0
    wait "$app" || status=$?
    echo "FAIL: the program ended with status $status during the $operation"
    failed=1
else
    echo "the program said: $(grep "File too large" "$dir/program.log" || echo nothing)"
    if ! said; then
        echo "FAIL: no 'File too large' on stderr"
        failed=1
    fi
    open=$(find "/proc/$app/fd" -lname "$dir/files/*" -printf '%l\n' 2>/dev/null || true)
    if [ -n "$open" ]; then
        echo "FAIL: the program still holds open: $open"
        failed=1
    fi
    kill -TERM "$app"
    wait_until_gone 30 "$app" "the program after SIGTERM" || exit 1
    status=0
    wait "$app" || status=$?
    if [ "$status" -ne 143 ]; then
        echo "FAIL: expected exit status 143 after SIGTERM, got $status"
        failed=1
    fi
fi
cat "$dir/program.log"
exit "$failed"
