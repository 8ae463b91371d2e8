#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# x11-desktop-test.sh DESKTOP BUILD-DIR OUTPUT-DIR
# Both programs as a user meets them under an X11 window manager (openbox, xfwm4, icewm,
# mutter, kwin_x11, GNOME Shell; with tint2 as the taskbar where it has none), from the
# keyboard alone (buttons pressed by Return, and by Space):
# each comes up on top with the keyboard in its first box, without a click; a split and a
# merge are typed, their message boxes answered and the program left by Exit. The message box
# and the file dialog belong to their window (transient, over it, no taskbar button, no
# minimise); a window covered by the other program, or minimised, comes back by Alt+Tab, or
# has a taskbar button. Pictures of each step go to OUTPUT-DIR/DESKTOP. Exits 77 when the
# window manager is not installed or cannot start here.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 DESKTOP BUILD-DIR OUTPUT-DIR" >&2; exit 2; }
desktop=$1
build=$(cd "$2" && pwd)
mkdir -p "$3"
pictures=$(cd "$3" && pwd)/$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11-session.sh"
source "$here/frames.sh"
deadline 90

# switcher: whether Alt+Tab can be pressed through XTEST here (xfwm4's switcher keeps the
# keyboard after such a press, so there the window's taskbar button is what is checked).
# skip: whether the window goes without a taskbar button, which only a switcher that still
# lists it allows.
case "$desktop" in
    openbox) wm=(openbox) panel=yes switcher=yes skip=no ;;
    xfwm4) wm=(xfwm4 --compositor=off) panel=yes switcher=no skip=no ;;
    icewm) wm=(icewm) panel=no switcher=yes skip=yes ;; # it has a taskbar of its own
    mutter) wm=(mutter --x11 --replace --sm-disable) panel=yes switcher=yes skip=no ;;
    kwin_x11) wm=(kwin_x11 --replace) panel=yes switcher=yes skip=yes ;;
    # GNOME Shell asks logind on the system bus: a private bus with a stand-in answers it.
    gnome-shell) wm=(gnome-shell --x11 --replace) panel=no switcher=yes skip=no ;;
    *) echo "unknown desktop $desktop" >&2; exit 2 ;;
esac
command -v "${wm[0]}" >/dev/null || skip_desktop "${wm[0]} is not installed"
if [[ " ${wm[*]} " == *" --x11 "* ]] && ! "${wm[0]}" --help 2>&1 | grep -qE '^ +--x11 '; then
    # mutter and GNOME Shell built without their X11 backend (GNOME 51, which has no X11
    # session) are Wayland compositors alone: X11 programs meet them through Xwayland, as the
    # desktop_*_wayland rows test.
    skip_release_lacks "$("${wm[0]}" --version 2>&1 | head -n 1) cannot be an X11 window manager" \
        "(its --help offers no --x11)"
fi
[ "$panel" = no ] || command -v tint2 >/dev/null || skip_desktop "tint2 is not installed"
if [ "$desktop" = gnome-shell ]; then
    /usr/bin/python3 -c 'import gi' 2>/dev/null || skip_desktop "python3-gi is not installed"
    ulimit -c 0 # GNOME Shell 43 may crash when it is ended: no core left behind
fi

work=$(mktemp -d)
on_exit "rm -rf $(printf %q "$work")"
rm -rf "$pictures"
# The logs of the servers and programs stay beside the pictures.
on_exit "cp $(printf %q "$work")/*.log $(printf %q "$pictures")/ 2>/dev/null"
mkdir -p "$pictures"
# A session of its own (its home and runtime folder are x11-session.sh's): nothing of the
# caller's desktop, settings or bus.
export XDG_CURRENT_DESKTOP=$desktop
[ "$desktop" != gnome-shell ] || XDG_CURRENT_DESKTOP=GNOME
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS SESSION_MANAGER
unset DESKTOP_STARTUP_ID
export QT_QPA_PLATFORM=xcb
start_x_server 1024x768x24
start_bus "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$bus_address
if [ "$desktop" = gnome-shell ]; then
    start_bus "$work/system-bus" --config-file="$here/system-bus.conf"
    export DBUS_SYSTEM_BUS_ADDRESS=$bus_address
    start_server "$work/logind.log" /usr/bin/python3 "$here/logind-stand-in.py"
    wait_for --while "$server_pid" 10 "the stand-in for logind to own its name" \
        grep -q owned "$work/logind.log" || { cat "$work/logind.log"; echo "FAIL: no logind"; exit 1; }
fi
if [ "$desktop" = kwin_x11 ]; then
    # KWin takes its shortcuts, Alt+Tab among them, from the daemon of global shortcuts, which
    # Plasma starts before it by its systemd user unit, the one that owns org.kde.kglobalaccel:
    # kglobalaccel5 in Plasma 5, kglobalacceld (outside PATH) in Plasma 6. The unit's command
    # is started so here too, on the session's bus, rather than left to the bus to start.
    unit=$(grep -lx 'BusName=org.kde.kglobalaccel' /usr/lib/systemd/user/*.service 2>/dev/null |
        head -n 1) || true
    shortcuts=$(sed -n 's/^ExecStart=//p' "${unit:-/dev/null}")
    [ -n "$shortcuts" ] && [ -x "$shortcuts" ] ||
        skip_desktop "no daemon of global shortcuts is installed (kglobalacceld or kglobalaccel5)"
    echo "global shortcuts: $shortcuts"
    start_bus_service "$work/kglobalaccel.log" org.kde.kglobalaccel "$shortcuts" ||
        { tail -n 20 "$work/kglobalaccel.log"; fail "$shortcuts did not start"; exit 1; }
fi
window_manager_log=$work/wm.log
if ! start_window_manager "${wm[@]}"; then
    tail -n 20 "$work/wm.log"
    skip_desktop "${wm[0]} did not start here"
fi
[ "$panel" = no ] || start_server "$work/tint2.log" tint2
[ "$desktop" != gnome-shell ] || start_gnome_x11_settings "$work/xsettings.log"
echo "window manager: $(wmctrl -m | sed -n 's/^Name: //p')"

shell() { /usr/bin/python3 "$here/gnome-shell-query.py" "$@"; }
shell_answers() { shell overview >/dev/null 2>&1; }
shell_overview() { [ "$(shell overview)" = "$1" ]; }
escape_overview() { shell_overview false || { xdotool key Escape; false; }; }
if [ "$desktop" = gnome-shell ]; then
    # It comes up in its overview; a user leaves it by Escape before starting a program.
    if ! wait_for 60 "GNOME Shell to answer on its bus" shell_answers; then
        tail -n 20 "$work/wm.log"
        skip_desktop "GNOME Shell does not answer on its bus here"
    fi
    # It shows the overview a moment after it answers, once its start-up animation runs.
    wait_for 15 "GNOME Shell to show its overview" shell_overview true || true
    wait_for --every 0.5 10 "the overview to close by Escape" escape_overview ||
        fail "the overview does not close by Escape"
fi
picture() {
    wait_still 5 "the screen" xwd -silent -root || true
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$pictures/$1.png"
}
property() { xprop -id "$1" "$2" 2>/dev/null || true; }
active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p'; }
# is_active ID: waits up to three seconds (on an idle machine) for ID to be the active window.
is_active() { wait_for 3 "window $1 to be the active one" active_is "$1"; }
active_is() { [ "$(($(active)))" -eq "$(($1))" ]; }
# dialog_of OWNER TITLE: waits for the visible window TITLE and sets dialog to its id (empty
# when none came); fails unless it is transient for OWNER. Not run in $(...), whose failure
# would be lost with its shell.
dialog_of() {
    dialog=$(find_window "$2") || { dialog=''; return 1; }
    local owner
    owner=$(property "$dialog" WM_TRANSIENT_FOR | sed -n 's/.*# //p')
    [ -n "$owner" ] && [ "$((owner))" -eq "$(($1))" ] || fail "'$2' is not transient for its window"
}
# check_dialog OWNER ID NAME centred|over: the dialog is centred over its window (or lies
# over it), has the keyboard, no taskbar button and cannot be minimised.
check_dialog() {
    local owner=$1 id=$2 name=$3
    is_active "$id" || fail "$name does not have the keyboard"
    grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$(property "$id" _NET_WM_STATE)" ||
        fail "$name has a taskbar button"
    # KWin, and openbox but for a toolbar (as the message box is there), keep minimise whatever
    # the hints say (the window is in their Alt+Tab then); what the program asks is checked there.
    if [ "$desktop" = kwin_x11 ] || [[ "$desktop $name" == "openbox "*"file dialog" ]]; then
        grep -qE '= 0x3, 0x2[46], 0x1[ae],' <<<"$(property "$id" _MOTIF_WM_HINTS)" ||
            fail "$name asks for more than a close button: $(property "$id" _MOTIF_WM_HINTS)"
    elif grep -q _NET_WM_ACTION_MINIMIZE <<<"$(property "$id" _NET_WM_ALLOWED_ACTIONS)"; then
        fail "$name may be minimised"
    fi
    check_placed "$owner" "$id" "$name" "$4"
}
keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 20 "$1"; }

cd "$work"
head -c 10000 /dev/urandom >holiday.mkv
head -c 100 /dev/urandom >.bashrc.001 # listed by the file dialog too

# The splitter: started with no click, it takes what is typed.
start_server "$work/partcut.log" "$build/partcut/app/partcut"
cut=$server_pid
splitter=$(find_window "Kalvoro - Splitter")
is_active "$splitter" || fail "the splitter does not have the keyboard at launch (active $(active))"
state=$(property "$splitter" _NET_WM_STATE)
echo "splitter: $(property "$splitter" _NET_WM_WINDOW_TYPE | sed 's/.*= //'), state ${state#*: }"
grep -q _NET_WM_WINDOW_TYPE_NORMAL <<<"$(property "$splitter" _NET_WM_WINDOW_TYPE)" ||
    fail "the splitter is not a normal window"
if grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state"; then got=yes; else got=no; fi
[ "$got" = "$skip" ] || fail "skip-taskbar is $got; expected $skip under $desktop"
for name in _GTK_APPLICATION_ID _KDE_NET_WM_DESKTOP_FILE; do
    grep -qF '"org.kalvoro.partcut"' <<<"$(property "$splitter" "$name")" || fail "no $name"
done
# mutter takes minimise away for the window's hints (whatever buttons its frames draw).
if [ "$desktop" = mutter ] || [ "$desktop" = gnome-shell ]; then
    ! grep -q _NET_WM_ACTION_MINIMIZE <<<"$(property "$splitter" _NET_WM_ALLOWED_ACTIONS)" ||
        fail "the splitter may be minimised under $desktop"
fi
type_text "$work/holiday.mkv"
keys Tab
type_text 3000
picture splitter
keys Tab Tab Return # past Browse... to Split File
dialog_of "$splitter" "Kalvoro Splitter" || fail "no message box after the split"
box=$dialog
[ -z "$box" ] || check_dialog "$splitter" "$box" "the splitter's message box" centred
picture splitter-box
title_bar_picture "$splitter" "$pictures/title-bar-window.png"
[ -z "$box" ] || title_bar_picture "$box" "$pictures/title-bar-box.png"
keys Return
is_active "$splitter" || fail "the splitter has not got the keyboard back after its box"
[ "$(stat -c %s holiday.004 2>/dev/null)" = 1000 ] || fail "the split did not make 4 segments"
# Typed again after the box: a new size, from the Split File button back to its box; Space
# presses the buttons as Return does.
keys shift+Tab shift+Tab ctrl+a
type_text 5000
keys Tab Tab space
dialog_of "$splitter" "Kalvoro Splitter" && keys space
[ "$(stat -c %s holiday.001 2>/dev/null)" = 5000 ] || fail "the second split did not run"
rm -f holiday.003 holiday.004 # left by the first

# The merger, started while the splitter is open, comes up over it.
start_server "$work/partjoin.log" "$build/partjoin/app/partjoin"
join=$server_pid
merger=$(find_window "Kalvoro - Merge")
is_active "$merger" || fail "the merger does not have the keyboard when started over the splitter"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | sed 's/.*# //')
for id in $stacking; do
    [ "$((id))" -eq "$((splitter))" ] && above=merger
    [ "$((id))" -eq "$((merger))" ] && above=splitter
done
[ "${above:-}" = splitter ] || fail "the merger did not come up over the splitter"
picture both

# reach WHAT: the splitter is back by Alt+Tab, or else at least on a taskbar.
# shell_lists TITLE focused|- hidden|shown: GNOME Shell's window list, asked over its bus,
# has the window so.
shell_lists() {
    [ "$desktop" = gnome-shell ] || return 0
    local list
    list=$(shell windows) || { fail "GNOME Shell gave no window list"; return 0; }
    grep -qxF "$1"$'\t'"$2"$'\t'"$3" <<<"$list" ||
        fail "GNOME Shell does not list '$1' as $2, $3: $(tr '\n\t' '; ' <<<"$list")"
}
reach() {
    if [ "$switcher" = yes ]; then
        # As a hand does it: the switcher takes its choice when Alt is let go. The holds are a
        # hand's pace, which is what is tried: no window manager shows the switcher to wait for.
        xdotool keydown alt
        sleep 0.2
        xdotool key Tab
        sleep 0.3
        xdotool keyup alt
    fi
    if [ "$switcher" = yes ] && is_active "$splitter"; then
        echo "$1 splitter: back by Alt+Tab"
        shell_lists "Kalvoro - Splitter" focused shown
    elif grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$(property "$splitter" _NET_WM_STATE)"; then
        fail "the $1 splitter is neither in Alt+Tab nor on a taskbar"
    else
        echo "$1 splitter: on the taskbar (Alt+Tab ${switcher/no/not tried})"
        # What a taskbar asks when its button is pressed.
        xdotool windowactivate "$splitter" 2>/dev/null || true
        is_active "$splitter" || fail "the $1 splitter does not come back from the taskbar"
    fi
}
reach covered
xdotool windowactivate "$merger" 2>/dev/null || true
is_active "$merger" || fail "the merger could not be activated"
xdotool windowminimize "$splitter"
# A window without a minimise button may stay shown (mutter refuses): listed as X has it. It is
# waited for where the window manager allows minimising it.
hidden() { grep -q _NET_WM_STATE_HIDDEN <<<"$(property "$splitter" _NET_WM_STATE)"; }
if ! grep -q _NET_WM_ACTION_MINIMIZE <<<"$(property "$splitter" _NET_WM_ALLOWED_ACTIONS)" &&
    grep -q _NET_WM_ALLOWED_ACTIONS <<<"$(xprop -root _NET_SUPPORTED)"; then
    echo "the window manager allows no minimising of the splitter"
else
    wait_for 3 "the splitter to be minimised" hidden || true
fi
if hidden; then
    shell_lists "Kalvoro - Splitter" - hidden
else
    shell_lists "Kalvoro - Splitter" - shown
fi
reach minimised
picture reached

# The merger's file dialog: centred over it as the box is, and closed by Escape.
xdotool windowactivate "$merger" 2>/dev/null || true
is_active "$merger" || fail "the merger could not be activated"
# In the middle of the screen, where the dialog fits centred over it.
move_to_middle "$merger" || fail "the merger could not be moved to the middle of the screen"
keys Tab space # Browse...
dialog_of "$merger" "Select file segment to merge" || fail "no file dialog"
if [ -n "$dialog" ]; then
    check_dialog "$merger" "$dialog" "the merger's file dialog" centred
    picture merger-dialog
    keys Escape
    is_active "$merger" || fail "the merger has not got the keyboard back after its dialog"
fi
# A merge typed from the first box: back with Shift+Tab.
keys shift+Tab
type_text "$work/holiday.001"
keys Tab Tab KP_Enter # the keypad's Enter, as Return
dialog_of "$merger" "Kalvoro Merge" || fail "no message box after the merge"
box=$dialog
[ -z "$box" ] || check_dialog "$merger" "$box" "the merger's message box" centred
picture merger-box
keys Return
is_active "$merger" || fail "the merger has not got the keyboard back after its box"
cmp -s holiday.mkv holiday.src || fail "the merge did not give the file back: $(ls)"
keys Tab Return # Exit
# The splitter is left by Exit too, once it has the keyboard again.
xdotool windowactivate "$splitter" 2>/dev/null || true
is_active "$splitter" && keys Tab Return
for pid in "$join" "$cut"; do
    if wait_until_gone 5 "$pid" "program $pid after Exit"; then
        rc=0
        wait "$pid" || rc=$?
        [ "$rc" -eq 0 ] || fail "a program ended with $rc"
    fi
done
echo "pictures in $pictures"
exit "$failed"
