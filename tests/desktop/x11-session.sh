# shellcheck shell=bash
# Sourced by the scripts that drive the programs on a virtual X display.
# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"
# The script runs in a network and mount namespace of its own (in_own_namespace), its X servers
# out of reach of every other; where none can be made (an ordinary user without user
# namespaces) here, among the machine's displays. One that sets x11_on_callers_display=yes
# draws on the caller's DISPLAY when there is one, and stays.
[ "${x11_on_callers_display:-}" = yes ] && [ -n "${DISPLAY:-}" ] || in_own_namespace_or_here "$0" "$@"
# No session bus unless the script starts one of its own: without an address libdbus starts
# one itself for a program on an X display (autolaunch), which outlives the test.
export DBUS_SESSION_BUS_ADDRESS=disabled:
# A home and runtime folder of the script's own: what the programs, window managers and buses
# keep there (caches, settings, sockets) goes when the script ends, not into the user's.
_session_home=$(mktemp -d)
on_exit "rm -rf $(printf %q "$_session_home")"
mkdir -m 700 "$_session_home/runtime"
export HOME=$_session_home/home XDG_CACHE_HOME=$_session_home/home/.cache
export XDG_CONFIG_HOME=$_session_home/home/.config XDG_DATA_HOME=$_session_home/home/.local/share
export XDG_STATE_HOME=$_session_home/home/.local/state XDG_RUNTIME_DIR=$_session_home/runtime
mkdir -p "$HOME"

# start_x_server [WIDTHxHEIGHTxDEPTH]: starts a virtual X server on the first free display
# of KALVORO_DISPLAYS (numbers, or FIRST-LAST ranges, apart by spaces; default 99-198) and
# exports DISPLAY. A server started with -displayfd takes no lock file, and one that fails for a
# number in use first removes that server's socket from /tmp/.X11-unix, so that its clients no
# longer reach it: a number is taken only where no lock and no listening socket name it, and
# scripts side by side choose theirs one at a time.
start_x_server() {
    local size=${1:-1024x768x24} numbers=() token n ready guard
    for token in ${KALVORO_DISPLAYS:-99-198}; do
        if [[ "$token" == *-* ]]; then
            mapfile -t -O "${#numbers[@]}" numbers < <(seq "${token%-*}" "${token#*-}")
        else
            numbers+=("$token")
        fi
    done
    ready=$(mktemp)
    on_exit "rm -f $(printf %q "$ready")"
    # Held on /tmp until this one's server listens; the server does not inherit it.
    exec {guard}</tmp
    if ! flock -w "$(scaled 60)" "$guard"; then
        exec {guard}<&-
        echo "no X server could start: another script kept the others waiting" >&2
        return 1
    fi
    for n in "${numbers[@]}"; do
        [ -e "/tmp/.X$n-lock" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix && continue
        : >"$ready"
        start_server /dev/null Xvfb ":$n" -screen 0 "$size" -nolisten tcp -displayfd 3 \
            3>"$ready" {guard}<&-
        if wait_for --while "$server_pid" 10 "Xvfb to open display :$n" test -s "$ready" 2>/dev/null; then
            exec {guard}<&-
            export DISPLAY=:$n
            return 0
        fi
        end_server "$server_pid"
        unset '_processes_groups[-1]' '_processes_names[-1]' # a number in use: not a server
    done
    exec {guard}<&-
    echo "no X server could start on a display of ${KALVORO_DISPLAYS:-99-198}" >&2
    return 1
}

# need_display [WIDTHxHEIGHTxDEPTH]: a virtual X server when there is no display.
need_display() {
    [ -n "${DISPLAY:-}" ] || start_x_server "$@"
}

# start_window_manager [COMMAND...]: starts a window manager (openbox unless told) and waits
# until it answers. One that ends before it answers is started once more, saying what it said:
# on a machine running several suites, openbox has been seen to end at once now and then.
start_window_manager() {
    [ $# -gt 0 ] || set -- openbox
    local log=${window_manager_log:-$_session_home/window-manager.log} try
    for try in first second; do
        start_server "$log" "$@"
        wait_for --while "$server_pid" 10 "$1 to answer as the window manager" wm_answers &&
            return 0
        gone "$server_pid" || return 1
        echo "$1 ended before it answered, the $try time: $(tail -n 3 "$log")" >&2
        unset '_processes_groups[-1]' '_processes_names[-1]' # ended: nothing to end
    done
    return 1
}
wm_answers() { wmctrl -m >/dev/null 2>&1; }

# find_window CAPTION: prints the id of the visible window of that caption, waiting up to
# ten seconds (on an idle machine) for it.
find_window() {
    wait_for 10 "a visible window named '$1'" window_named "$1"
}
# Under a window manager, only a window it manages (ICCCM's WM_STATE is on it): mutter 48 draws
# each frame through an X client of its own (mutter-x11-frames), whose window bears the
# client's name and is found first.
window_named() {
    local id managed=no
    ! wm_answers || managed=yes
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [ "$managed" = no ] || xprop -id "$id" WM_STATE 2>/dev/null | grep -q '^WM_STATE(' ||
            continue
        echo "$id"
        return 0
    done
    return 1
}
no_window_named() { ! window_named "$1" >/dev/null; }

# window_settles ID: waits until the window manager has done placing and framing the window: its
# place, size and frame read the same twice.
window_settles() {
    wait_still 10 "window $1's place and frame" _window_place "$1" || true
}
_window_place() { xwininfo -id "$1" && xprop -id "$1" _NET_FRAME_EXTENTS; }

# closes_with_zero CAPTION PID: closes the window of that caption through the window manager
# and fails, saying so, unless the program PID (a child of this shell) then ends with 0.
closes_with_zero() {
    local rc=0
    wmctrl -c "$1"
    wait_until_gone 10 "$2" "the program once its window was closed" || return 1
    wait "$2" || rc=$?
    [ "$rc" -eq 0 ] || { echo "FAIL: exit code $rc"; return 1; }
}

# start_bus SOCKET [DBUS-DAEMON-OPTION...]: starts a bus of the script's own (a session bus
# unless the options say otherwise) at the path SOCKET, its log beside it in SOCKET.log; waits
# until it listens and sets bus_address to its address.
start_bus() {
    local socket=$1
    shift
    [ $# -gt 0 ] || set -- --session
    bus_address=unix:path=$(dbus_escaped "$socket")
    start_server "$socket.log" dbus-daemon "$@" --nofork --address="$bus_address"
    wait_for --while "$server_pid" 5 "the bus to listen at $socket" test -S "$socket"
}

# bus_has NAME: whether NAME has an owner on the session bus.
bus_has() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

# start_bus_service LOG NAME COMMAND...: starts COMMAND (as start_server does) and waits until
# it owns NAME on the session bus, up to the minute the window waits have (GNOME's settings
# daemon took over 13 s beside a second suite); returns 1, saying so, when it does not.
start_bus_service() {
    local log=$1 name=$2
    shift 2
    start_server "$log" "$@"
    wait_for --while "$server_pid" 60 "$1 to own $name on the session bus" bus_has "$name"
}

# dbus_escaped TEXT: TEXT as a D-Bus address holds it, every byte but [-0-9A-Za-z_/.*] escaped
# (a temporary folder may hold a space).
dbus_escaped() {
    local LC_ALL=C text=$1 escaped='' c i
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case $c in
            [-0-9A-Za-z_/.*]) escaped+=$c ;;
            *) escaped+=$(printf '%%%02x' "'$c") ;;
        esac
    done
    printf '%s' "$escaped"
}

# start_gnome_x11_settings LOG: GNOME's settings daemon for X11, as a GNOME session starts it
# once its shell, or its Xwayland, runs. Its XSETTINGS carry GNOME's title bar buttons (close
# alone), which the frames mutter 48 draws for X11 windows show; told nothing, they show GTK's
# own (minimise beside close), whatever the window's hints. Nothing where it is not installed.
start_gnome_x11_settings() {
    local daemon=/usr/libexec/gsd-xsettings
    [ -x "$daemon" ] || return 0
    start_bus_service "$1" org.gnome.SettingsDaemon.XSettings "$daemon" ||
        fail "GNOME's settings daemon for X11 did not start: $(tail -n 3 "$1")"
}
