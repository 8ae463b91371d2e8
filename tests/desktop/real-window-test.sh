#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# real-window-test.sh BINARY CAPTION WIDTH HEIGHT X Y DESKTOP-FILE
# Starts the program on a virtual display with a window manager, finds its window by caption,
# checks the client area's size and place and the hints the window manager and taskbars read
# (a normal window moved and closed only, of a fixed size, of the desktop entry's class and
# application id, with a taskbar button under openbox, whose Alt+Tab leaves out a covered
# window without one), closes it through the window manager and expects the program to exit 0.
set -euo pipefail
source "$(dirname "$0")/x11-session.sh"
[ $# -eq 7 ] || { echo "usage: $0 BINARY CAPTION WIDTH HEIGHT X Y DESKTOP-FILE" >&2; exit 2; }

# expect WHAT ACTUAL PATTERN: a failure when ACTUAL does not match the extended regex PATTERN.
expect() {
    grep -q -E "$3" <<<"$2" && return 0
    fail "$1: '$2' does not match '$3'"
}

check() {
    local binary=$1 caption=$2 width=$3 height=$4 x=$5 y=$6 desktop=$7
    start_x_server
    start_window_manager
    start_server /dev/stderr "$binary"
    local app=$server_pid id
    id=$(find_window "$caption") || return 1
    window_settles "$id"

    # xwininfo tells the client area itself; xdotool's position is off by the frame.
    local info WIDTH HEIGHT X Y
    info=$(xwininfo -id "$id")
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
    echo "client area ${WIDTH}x${HEIGHT} at ${X},${Y}"
    local failed=0
    [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -eq "$height" ] || fail "expected ${width}x${height}"
    [ "$X" -eq "$x" ] && [ "$Y" -eq "$y" ] || fail "expected at ${x},${y}"

    local props class
    props=$(xprop -id "$id")
    class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
    expect "window type" "$(grep '^_NET_WM_WINDOW_TYPE' <<<"$props")" '= _NET_WM_WINDOW_TYPE_NORMAL$'
    if grep -q SKIP_TASKBAR <<<"$(grep '^_NET_WM_STATE(' <<<"$props")"; then
        fail "no taskbar button under openbox"
    fi
    # Functions move (4) and close (32) only; decorations border, title and menu.
    expect "Motif hints" "$(grep '^_MOTIF_WM_HINTS' <<<"$props")" '= 0x3, 0x24, 0x1a,'
    expect "minimum size" "$props" "program specified minimum size: $width by $height"
    expect "maximum size" "$props" "program specified maximum size: $width by $height"
    expect "class" "$(grep '^WM_CLASS' <<<"$props")" ", \"$class\"\$"
    for name in _GTK_APPLICATION_ID _KDE_NET_WM_DESKTOP_FILE; do
        expect "$name" "$(grep "^$name" <<<"$props")" "= \"$(basename "$desktop" .desktop)\"\$"
    done

    closes_with_zero "$caption" "$app" || failed=1
    return "$failed"
}

deadline 60
check "$@"
