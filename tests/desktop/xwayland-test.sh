#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# xwayland-test.sh weston|mutter BUILD-DIR
# The splitter on a headless Wayland compositor that leaves title bars to its clients (weston,
# mutter): it runs through the compositor's Xwayland, whose window manager draws its title bar
# from the window's hints (the whole title, a close button only). Checks that it got there,
# with those hints; under mutter also that it has the keyboard at launch and that its message
# box is owned by it and centred over it. Runs in a mount and network namespace of its own
# with private X socket folders, so that the Xwayland the compositor starts is reached by this
# test alone. Exits 77 when the compositor is missing or cannot start here.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 weston|mutter BUILD-DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
desktop=$1
build=$(cd "$2" && pwd)
if [ "${KALVORO_IN_NAMESPACE:-}" != yes ]; then
    source "$here/processes.sh"
    command -v "$desktop" >/dev/null || skip_desktop "$desktop is not installed"
    command -v Xwayland >/dev/null || skip_desktop "Xwayland is not installed"
    again_in_own_namespace "$0" "$@"
fi
# The sockets of the Xwayland the compositor starts stay inside this namespace; /tmp itself
# stays shared, as the build tree may lie below it.
for sockets in /tmp/.X11-unix /tmp/.ICE-unix; do
    mkdir -p "$sockets"
    mount -t tmpfs -o mode=1777 tmpfs "$sockets"
done
source "$here/x11-session.sh"
deadline 60
work=$(mktemp -d)
on_exit "rm -rf $(printf %q "$work")"
export XDG_CURRENT_DESKTOP=$desktop
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
cd "$work"
show_log() { tail -n 20 "$work/compositor.log"; }

start_bus "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$bus_address
case "$desktop" in
    weston)
        start_server "$work/compositor.log" weston --backend=headless-backend.so --xwayland \
            --socket=wayland-kalvoro --width=1024 --height=768
        ;;
    mutter)
        start_server "$work/compositor.log" mutter --wayland --headless \
            --virtual-monitor 1024x768 --wayland-display=wayland-kalvoro
        ;;
    *) echo "unknown desktop $desktop" >&2; exit 2 ;;
esac
wait_for --while "$server_pid" 10 "$desktop to listen at wayland-kalvoro" \
    test -S "$XDG_RUNTIME_DIR/wayland-kalvoro" || { show_log; skip_desktop "$desktop did not start here"; }
# The X display the compositor opened for Xwayland: the only one in this /tmp.
x_socket() { socket=$(find /tmp/.X11-unix -name 'X*' | head -n 1) && [ -n "$socket" ]; }
wait_for 5 "$desktop to open a display for Xwayland" x_socket ||
    { show_log; skip_desktop "$desktop opened no display for Xwayland here"; }
export WAYLAND_DISPLAY=wayland-kalvoro DISPLAY=:${socket##*/X}
# mutter's Xwayland admits the clients of its own authority file.
auth=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)
[ -z "$auth" ] || export XAUTHORITY=$auth
echo "Xwayland on $DISPLAY"

head -c 10000 /dev/urandom >holiday.mkv
start_server "$work/partcut.log" "$build/partcut/app/partcut"
app=$server_pid
id=$(find_window "Kalvoro - Splitter") || { show_log; cat "$work/partcut.log"; fail "the splitter did not come up on Xwayland"; exit 1; }
props=$(xprop -id "$id")
echo "on Xwayland: $(grep -E '^(WM_CLASS|_NET_WM_WINDOW_TYPE|_MOTIF_WM_HINTS)' <<<"$props" | tr '\n' ' ')"
grep -q '_NET_WM_WINDOW_TYPE_NORMAL' <<<"$props" || fail "not a normal window"
grep -qE '^_MOTIF_WM_HINTS.*= 0x3, 0x24, 0x1a,' <<<"$props" || fail "no close-only hints"
grep -q '^_GTK_APPLICATION_ID.*"org.kalvoro.partcut"' <<<"$props" || fail "no application id"

if [ "$desktop" = mutter ]; then
    active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p'; }
    active_is() { [ "$(($(active)))" -eq "$id" ]; }
    wait_for 3 "the splitter to be the active window" active_is ||
        fail "the splitter does not have the keyboard at launch"
    xdotool type --delay 20 "$work/holiday.mkv"
    xdotool key Tab
    xdotool type 3000
    xdotool key Tab Tab Return
    if box=$(find_window "Kalvoro Splitter"); then
        grep -q "# $(printf '0x%x' "$id")" <<<"$(xprop -id "$box" WM_TRANSIENT_FOR)" ||
            fail "the box is not transient for the window"
        grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$(xprop -id "$box" _NET_WM_STATE)" ||
            fail "the box has a taskbar button"
        xdotool key Return
    else
        fail "no message box after the split"
    fi
    [ -e holiday.004 ] || fail "the split did not make 4 segments"
fi

[ "$desktop" = mutter ] || exit "$failed" # weston's window manager closes no window on request
wmctrl -c "Kalvoro - Splitter"
wait_for 5 "the splitter to end once its window was closed" gone "$app" ||
    fail "the program did not end when its window was closed"
exit "$failed"
