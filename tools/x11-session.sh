# shellcheck shell=bash
# Sourced by the scripts that drive the programs on a virtual display.

# Starts a window manager and waits until it answers.
start_window_manager() {
    openbox >/dev/null 2>&1 &
    for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "the window manager did not start" >&2
    return 1
}

# find_window CAPTION: prints the id of the visible window of that caption, waiting up to
# ten seconds for it.
find_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "no window named '$1'" >&2
    return 1
}
