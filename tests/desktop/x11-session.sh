# shellcheck shell=bash
# Sourced by the scripts that drive the programs on a virtual X display.
# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

# start_x_server [WIDTHxHEIGHTxDEPTH]: starts a virtual X server on the first free display
# of KALVORO_DISPLAYS (FIRST-LAST, default 99-198) and exports DISPLAY. The server itself
# refuses a number in use, so scripts started side by side never share one.
start_x_server() {
    local size=${1:-1024x768x24} range=${KALVORO_DISPLAYS:-99-198} n ready
    ready=$(mktemp)
    on_exit "rm -f $(printf %q "$ready")"
    for ((n = ${range%-*}; n <= ${range#*-}; n++)); do
        [ -e "/tmp/.X$n-lock" ] && continue
        : >"$ready"
        start_server /dev/null Xvfb ":$n" -screen 0 "$size" -nolisten tcp -displayfd 3 3>"$ready"
        for _ in $(seq 100); do
            [ -s "$ready" ] && { export DISPLAY=:$n; return 0; }
            kill -0 "$server_pid" 2>/dev/null || break
            sleep 0.1
        done
        end_server "$server_pid"
        unset '_processes_groups[-1]' '_processes_names[-1]' # a number in use: not a server
    done
    echo "no X server could start on a display of $range" >&2
    return 1
}

# need_display [WIDTHxHEIGHTxDEPTH]: a virtual X server when there is no display.
need_display() {
    [ -n "${DISPLAY:-}" ] || start_x_server "$@"
}

# start_window_manager [COMMAND...]: starts a window manager (openbox unless told) and waits
# until it answers.
start_window_manager() {
    [ $# -gt 0 ] || set -- openbox
    start_server "${window_manager_log:-/dev/null}" "$@"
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
