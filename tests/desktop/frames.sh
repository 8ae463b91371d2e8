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

# placed OWNER ID centred|over [PIXELS]: whether the dialog lies so now, frame over frame in
# doubled centres (no half pixel lost), centred to PIXELS (1 unless told); sets ox oy dx dy dw
# dh.
placed() {
    local slack=$((2 * ${4:-1}))
    read -r ox oy _ _ <<<"$(frame_centre "$1")"
    read -r dx dy dw dh <<<"$(frame_centre "$2")"
    if [ "$3" = centred ]; then
        ((dx - ox <= slack && ox - dx <= slack && dy - oy <= slack && oy - dy <= slack))
    else
        # Larger than the window: it may be centred on the screen, but over the window.
        ((dx - ox < dw && ox - dx < dw && dy - oy < dh && oy - dy < dh))
    fi
}
# check_placed OWNER ID NAME centred|over [PIXELS]: fails unless the dialog ID (called NAME)
# comes to lie so over its window's frame (centred to PIXELS, 1 unless told), on the screen
# whole; says where it lies.
check_placed() {
    local ox oy dx dy dw dh
    # A window manager may place it a moment after it maps, later on a busy machine: its place
    # is looked at for up to five seconds (on an idle machine).
    wait_for 5 "$3 to be $4 over its window's frame" placed "$1" "$2" "$4" "${5:-1}" ||
        fail "$3 is not $4 over its window's frame (frame centre $((dx / 2)),$((dy / 2)) over the window's $((ox / 2)),$((oy / 2)))"
    on_screen "$2" || fail "$3 is not on the screen whole: $(frame "$2")"
    echo "$3: frame centre $((dx / 2)),$((dy / 2)) over the window's $((ox / 2)),$((oy / 2)), ${dw}x$dh"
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
    area_picture "$x" "$y" "$w" "$top" "$2" || true
}

# area_picture X Y WIDTH HEIGHT FILE: a PNG of that area of the screen, from the X server's
# root window. A rootless X server (Xwayland) has no picture of its root: a script there
# defines its own, from its compositor.
area_picture() {
    xwd -silent -root | xwdtopnm 2>/dev/null |
        pnmcut -left "$1" -top "$2" -width "$3" -height "$4" | pnmtopng >"$5"
}

# move_to_middle ID: moves the window, as a user drags it, until its frame lies in the middle of
# the screen (to a pixel), where a dialog much larger than it fits centred over it.
move_to_middle() {
    local x y w h width height at_x at_y
    read -r _ _ w h <<<"$(frame "$1")" || return 1
    read -r width height <<<"$(xwininfo -root | awk '/Width:/ {w = $NF} /Height:/ {h = $NF}
        END {print w, h}')"
    read -r at_x at_y <<<"$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF}
        /Absolute upper-left Y/ {y = $NF} END {print x, y}')"
    # Where the frame goes for a place asked depends on the window's gravity: asked again by
    # what is left, until it is there.
    in_middle() {
        read -r x y _ _ <<<"$(frame "$1")" || return 1
        local left=$(((width - w) / 2 - x)) up=$(((height - h) / 2 - y))
        ((left * left <= 1 && up * up <= 1)) && return 0
        at_x=$((at_x + left)) at_y=$((at_y + up))
        xdotool windowmove "$1" "$at_x" "$at_y"
        false
    }
    wait_for --every 0.3 5 "window $1 to lie in the middle of the screen" in_middle "$1"
}
