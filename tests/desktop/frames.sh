# shellcheck shell=bash
# Sourced by the desktop test drivers: where a window manager has put a window and its frame,
# as X tells it.

# frame ID: the window's frame on the screen, "LEFT TOP WIDTH HEIGHT": its client area grown by
# the _NET_FRAME_EXTENTS the window manager set (none: the client area alone).
frame() {
    local info extents l=0 r=0 t=0 b=0
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    [ -z "$extents" ] || read -r l r t b <<<"$extents"
    awk -v l="$l" -v r="$r" -v t="$t" -v b="$b" '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF}
        END {print x - l, y - t, w + l + r, h + t + b}' <<<"$info"
}

# frame_centre ID: the centre of the window's frame, twice over so that no half pixel is lost,
# and its size: "2X 2Y WIDTH HEIGHT".
frame_centre() {
    local x y w h
    read -r x y w h <<<"$(frame "$1")" || return 1
    echo "$((2 * x + w)) $((2 * y + h)) $w $h"
}

# on_screen ID: whether the window's frame lies on the root window whole.
on_screen() {
    local x y w h width height
    read -r x y w h <<<"$(frame "$1")" || return 1
    read -r width height <<<"$(xwininfo -root | awk '/Width:/ {w = $NF} /Height:/ {h = $NF}
        END {print w, h}')"
    ((x >= 0 && y >= 0 && x + w <= width && y + h <= height))
}

# title_bar_picture ID FILE: a PNG of the frame's top edge (the title bar with its buttons), as
# the screen shows it now; nothing where the window manager drew no such edge.
title_bar_picture() {
    local x y w h extents top
    read -r x y w h <<<"$(frame "$1")" || return 0
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    read -r _ _ top _ <<<"${extents:-0 0 0 0}"
    ((top > 0 && x >= 0 && y >= 0)) || return 0
    xwd -silent -root | xwdtopnm 2>/dev/null |
        pnmcut -left "$x" -top "$y" -width "$w" -height "$top" | pnmtopng >"$2" || true
}
