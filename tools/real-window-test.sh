#!/usr/bin/env bash
# real-window-test.sh BINARY CAPTION WIDTH HEIGHT X Y
# Starts the program on a virtual display with a window manager, finds its window by caption,
# checks the client area's size and place, closes it through the window manager and expects
# the program to exit 0.
set -euo pipefail
source "$(dirname "$0")/x11-session.sh"
inner=no
if [ "${1:-}" = --on-display ]; then
    inner=yes
    shift
fi
[ $# -eq 6 ] || { echo "usage: $0 BINARY CAPTION WIDTH HEIGHT X Y" >&2; exit 2; }

inner() {
    local binary=$1 caption=$2 width=$3 height=$4 x=$5 y=$6
    start_window_manager
    "$binary" &
    local app=$! id
    id=$(find_window "$caption") || { kill "$app"; return 1; }
    sleep 0.5 # let the window manager settle the frame

    # xwininfo tells the client area itself; xdotool's position is off by the frame.
    local info WIDTH HEIGHT X Y
    info=$(xwininfo -id "$id")
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
    echo "client area ${WIDTH}x${HEIGHT} at ${X},${Y}"
    local failed=0
    [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -eq "$height" ] || { echo "expected ${width}x${height}"; failed=1; }
    [ "$X" -eq "$x" ] && [ "$Y" -eq "$y" ] || { echo "expected at ${x},${y}"; failed=1; }

    wmctrl -c "$caption"
    local rc=0
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app" 2>/dev/null; then
        echo "the program did not end after its window was closed"
        kill -9 "$app"
        return 1
    fi
    wait "$app" || rc=$?
    [ "$rc" -eq 0 ] || { echo "exit code $rc"; failed=1; }
    return "$failed"
}

if [ "$inner" = yes ]; then
    inner "$@"
else
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --on-display "$@"
fi
