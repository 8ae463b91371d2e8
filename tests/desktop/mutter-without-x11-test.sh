#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# mutter-without-x11-test.sh BINARY CAPTION WIDTH HEIGHT
# mutter-without-x11-test.sh --cases TEST-BINARY FILTER
# The program on a headless mutter without Xwayland, which draws no title bars and offers no
# X11: the window draws its own (its sizes as wayland-fallback-test.sh reads them), and Alt+F4,
# typed through mutter's remote desktop with mutter's own Alt+F4 unbound, closes it by that
# title bar's key: the program exits 0, and the compositor never asked the window to close.
# With --cases: the cases FILTER of TEST-BINARY (GoogleTest) there on Wayland, with the remote
# desktop's keyboard plugged in, which mutter hands from window to window; passes only when
# cases ran and passed. Exits 77 when mutter is missing or cannot start here.
set -euo pipefail
[ $# -eq 4 ] || { [ $# -eq 3 ] && [ "$1" = --cases ]; } ||
    { echo "usage: $0 BINARY CAPTION WIDTH HEIGHT | --cases TEST-BINARY FILTER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
if [ "$1" = --cases ]; then
    cases=$2 filter=$3
else
    cases='' binary=$1 caption=$2 width=$3 height=$4
fi
source "$here/x11-session.sh"
source "$here/wayland-client.sh"
source "$here/compositor-keys.sh"
source "$here/endless-display-close.sh"
command -v mutter >/dev/null || skip_desktop "mutter is not installed"
deadline 60
work=$(mktemp -d)
on_exit "rm -rf $(printf %q "$work")"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
ulimit -c 0 # a program that aborts leaves no core behind
# The Wayland client libraries keep allocations in plugins they unload, which LeakSanitizer
# cannot name to suppress (as in wayland-test.sh).
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0

# mutter reads its settings from a key file of this home, in which Alt+F4 closes no window:
# the key reaches the window.
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf '[org/gnome/desktop/wm/keybindings]\nclose=@as []\n' \
    >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
start_bus "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$bus_address
start_server "$work/compositor.log" env GSETTINGS_BACKEND=keyfile mutter --wayland --headless \
    --no-x11 --virtual-monitor 640x480 --wayland-display=wayland-kalvoro
wait_for --while "$server_pid" 10 "mutter to listen at wayland-kalvoro" \
    test -S "$XDG_RUNTIME_DIR/wayland-kalvoro" ||
    { tail -n 20 "$work/compositor.log"; skip_desktop "mutter did not start here"; }

if [ -n "$cases" ]; then
    # Without a keyboard no window has it: the remote desktop's, from its first key on.
    wait_for 30 "mutter to offer its remote desktop" bus_has org.gnome.Mutter.RemoteDesktop ||
        { tail -n 20 "$work/compositor.log"; fail "mutter offers no remote desktop"; exit 1; }
    start_keyboard "$work" /usr/bin/python3 "$here/remote-desktop-keys.py"
    keys shift || exit 1
    start_server "$work/cases.log" env WAYLAND_DISPLAY=wayland-kalvoro QT_QPA_PLATFORM=wayland \
        "$cases" --gtest_filter="$filter"
    rc=0
    wait "$server_pid" || rc=$?
    cat "$work/cases.log"
    [ "$rc" -eq 0 ] || fail "the cases failed on mutter ($rc)"
    grep -qE '^\[  PASSED  \] [1-9]' "$work/cases.log" || fail "no case of '$filter' ran"
    exit "$failed"
fi

log=$work/program.log
endless_display_close "$work"
start_server "$log" "${endless_close[@]}" env WAYLAND_DISPLAY=wayland-kalvoro WAYLAND_DEBUG=client \
    "$binary"
app=$server_pid
wait_for --while "$app" 10 "the window drawn" drawn "$log" "$caption" ||
    { tail -n 5 "$log"; fail "no window on mutter without Xwayland"; exit 1; }
expect_own_title_bar "$log" "$width" "$height" "on mutter without Xwayland"

# The remote desktop's keyboard presses its first key (a Shift) itself; the window has it once
# it is told so.
wait_for 30 "mutter to offer its remote desktop" bus_has org.gnome.Mutter.RemoteDesktop ||
    { tail -n 20 "$work/compositor.log"; fail "mutter offers no remote desktop"; exit 1; }
start_keyboard "$work" /usr/bin/python3 "$here/remote-desktop-keys.py"
wait_for --while "$app" 10 "the keyboard to reach the window" \
    grep -qE 'wl_keyboard[@#][0-9]+\.enter\(' "$log" ||
    { cat "$work/keyboard.log"; fail "no keyboard reached the window"; exit 1; }
keys alt+F4
rc=0
if wait_until_gone 10 "$app" "the program after Alt+F4"; then
    wait "$app" || rc=$?
    echo "Alt+F4: the program ended with $rc"
    [ "$rc" -eq 0 ] || fail "the program ended with $rc on Alt+F4, not 0"
else
    cat "$work/keyboard.log"
fi
! grep -qE 'xdg_toplevel[@#][0-9]+\.close\(' "$log" ||
    fail "mutter closed the window itself: its own Alt+F4 was not unbound"
exit "$failed"
