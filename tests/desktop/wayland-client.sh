# shellcheck shell=bash
# Sourced by the Wayland test drivers: what a program asked of its compositor, read from its own
# record of it (WAYLAND_DEBUG=client), which names an object interface@id, or interface#id from
# libwayland 1.23 on.

# drawn LOG CAPTION: whether the program asked for its title and then attached a buffer to a
# surface.
drawn() {
    sed -n "/xdg_toplevel[@#][0-9]*\.set_title(\"$2\")/,\$p" "$1" |
        grep -q 'wl_surface[@#][0-9]*\.attach(wl_buffer'
}

# asked_sizes LOG: what the window asked for as its smallest and largest size and set as its
# geometry, the last of each, as "min WxH max WxH geometry WxH ".
asked_sizes() {
    local kind
    for kind in 'xdg_toplevel[@#][0-9]+\.set_min_size\(' 'xdg_toplevel[@#][0-9]+\.set_max_size\(' \
        'xdg_surface[@#][0-9]+\.set_window_geometry\(0, 0, '; do
        sed -n -E "s/.*$kind([0-9]+), ([0-9]+)\).*/\1x\2/p" "$1" | tail -n 1 | grep . || echo none
    done | paste -d ' ' <(printf '%s\n' min max geometry) - | tr '\n' ' '
}

# expect_own_title_bar LOG WIDTH HEIGHT WHERE: the window is its client area (WIDTH x HEIGHT)
# below a title bar of its own, where the compositor draws none: it asked for one size as its
# smallest, its largest and its geometry, WIDTH wide (Qt's decoration would widen it by its
# borders) and higher than HEIGHT by the bar; a failure otherwise.
expect_own_title_bar() {
    local sizes size
    sizes=$(asked_sizes "$1")
    echo "$4: $sizes"
    size=$(cut -d ' ' -f 2 <<<"$sizes")
    [ "$sizes" = "min $size max $size geometry $size " ] && [ "${size%x*}" = "$2" ] &&
        [ "${size#*x}" -gt "$3" ] ||
        fail "$4 the window is not its client area below a title bar of its own ($2 wide," \
            "higher than $3, the same for min, max and geometry)"
}
