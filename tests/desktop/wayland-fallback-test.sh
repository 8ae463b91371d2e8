#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# wayland-fallback-test.sh BINARY CAPTION WIDTH HEIGHT [PICTURE]
# The program on a headless weston without Xwayland, which draws no title bars, where the
# program would rather run through X11: with WAYLAND_DISPLAY set and DISPLAY empty, and with
# DISPLAY naming no server, it starts on Wayland all the same, with a title bar of its own in
# place of Qt's: the size it asks for and the window geometry it sets are its client area
# WIDTH wide (Qt's decoration would add its borders) and higher than HEIGHT by its bar. Each
# run is found by what the client asked of the compositor (its title, a drawn frame), then
# ended by SIGTERM, which it answers with 143. PICTURE: where the first run's screen goes. Runs in a mount and network namespace of its own with a private X socket
# folder, so that no X server is reached at any number. Exits 77 when weston is missing or
# cannot start here.
set -euo pipefail
[ $# -eq 4 ] || [ $# -eq 5 ] ||
    { echo "usage: $0 BINARY CAPTION WIDTH HEIGHT [PICTURE]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
binary=$1 caption=$2 width=$3 height=$4 picture=${5:-}
source "$here/processes.sh"
source "$here/wayland-client.sh"
source "$here/endless-display-close.sh"
if [ "${KALVORO_IN_NAMESPACE:-}" != yes ]; then
    command -v weston >/dev/null || skip_desktop "weston is not installed"
    again_in_own_namespace "$0" "$@"
fi
deadline 60
work=$(mktemp -d)
on_exit "rm -rf $(printf %q "$work")"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
ulimit -c 0 # a program that aborts leaves no core behind
# The Wayland client libraries keep allocations in plugins they unload, which LeakSanitizer
# cannot name to suppress (as in wayland-test.sh).
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0
endless_display_close "$work"
# --debug lets weston-screenshooter take the picture.
start_server "$work/compositor.log" weston --backend=headless-backend.so --use-pixman --debug \
    --socket=wayland-kalvoro --width=640 --height=480
wait_for --while "$server_pid" 10 "weston to listen at wayland-kalvoro" \
    test -S "$work/runtime/wayland-kalvoro" ||
    { tail -n 20 "$work/compositor.log"; skip_desktop "weston did not start here"; }

# starts DISPLAY-VALUE: the program with that DISPLAY comes up on Wayland with its window,
# which has its own title bar.
starts() {
    local log="$work/program$1.log" app shown=no rc=0
    start_server "$log" "${endless_close[@]}" env WAYLAND_DISPLAY=wayland-kalvoro DISPLAY="$1" \
        WAYLAND_DEBUG=client DBUS_SESSION_BUS_ADDRESS=disabled: "$binary"
    app=$server_pid
    if wait_for --while "$app" 10 "the window drawn with DISPLAY='$1'" drawn "$log" "$caption"; then
        shown=yes
        expect_own_title_bar "$log" "$width" "$height" "with DISPLAY='$1'"
        if [ -n "$picture" ]; then
            take_picture
            picture=
        fi
    fi
    kill -TERM "$app" 2>/dev/null || true
    wait_until_gone 5 "$app" "the program on SIGTERM" || end_server "$app"
    wait "$app" || rc=$?
    echo "DISPLAY='$1': window shown $shown, exit $rc"
    [ "$shown" = yes ] || { tail -n 5 "$log"; fail "no window on Wayland with DISPLAY='$1'"; }
    [ "$rc" -eq 143 ] || fail "with DISPLAY='$1' the program ended with $rc, not 143 for SIGTERM"
}
# take_picture: the screen into PICTURE, for the eye; a run goes on without it.
take_picture() {
    (cd "$work" && WAYLAND_DISPLAY=wayland-kalvoro weston-screenshooter >/dev/null 2>&1) &&
        mkdir -p "$(dirname "$picture")" && mv "$work"/wayland-screenshot-*.png "$picture" ||
        echo "no picture taken"
}
starts ""
starts :0 # no server in this namespace
exit "$failed"
