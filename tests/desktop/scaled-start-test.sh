#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# scaled-start-test.sh BINARY CAPTION WINDOW-MANAGER
# Starts the program at twice the scale with a 192 dpi font (four times the layout's pixels) on
# a 1280x1024 virtual display under the window manager, where the layout's place would leave
# the window's right and bottom parts off the screen: the whole frame must come onto the
# screen, moved no further than it takes: against the right and bottom edges of the part that
# panels leave free, to within the two pixels of Qt's (eight of the screen's) that its scaled
# places and rounded frame allow. Closes it through the window manager and expects the program
# to exit 0.
set -euo pipefail
source "$(dirname "$0")/x11-session.sh"
source "$(dirname "$0")/frames.sh"
[ $# -eq 3 ] || { echo "usage: $0 BINARY CAPTION WINDOW-MANAGER" >&2; exit 2; }
command -v "$3" >/dev/null || skip_desktop "$3 is not installed"

# framed_on_screen ID: whether the window manager has told the frame and it lies on the screen.
framed_on_screen() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = ' && on_screen "$1"
}

check() {
    local binary=$1 caption=$2 failed=0
    start_x_server 1280x1024x24
    start_window_manager "$3"
    QT_SCALE_FACTOR=2 QT_FONT_DPI=192 start_server /dev/stderr "$binary"
    local app=$server_pid id x y w h ax ay aw ah
    id=$(find_window "$caption") || return 1
    wait_for 10 "the window's frame to lie on the screen" framed_on_screen "$id" ||
        fail "the frame is not on the screen whole: $(frame "$id")"
    window_settles "$id" # a window manager that moves it again has done so
    read -r x y w h <<<"$(frame "$id")"
    # The part of the screen a panel leaves free (IceWM's taskbar), as the window manager says.
    local area right=1280 bottom=1024
    area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    if [ -n "$area" ]; then
        read -r ax ay aw ah _ <<<"$area"
        right=$((ax + aw)) bottom=$((ay + ah))
    fi
    echo "frame ${w}x$h at $x,$y on 1280x1024, its free part ending at $right,$bottom"
    framed_on_screen "$id" || fail "the frame left the screen: ${w}x$h at $x,$y"
    # Four times 257 pixels and more wide, it is moved only as far as the edges it crossed.
    ((w > 1028 && x + w <= right && x + w > right - 8 && y + h <= bottom && y + h > bottom - 8)) ||
        fail "expected against the right and bottom edges of the free part"

    closes_with_zero "$caption" "$app" || failed=1
    return "$failed"
}

deadline 60
check "$@"
