#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# xwayland-test.sh weston|mutter|gnome-shell|kwin BUILD-DIR OUTPUT-DIR
# The programs on a headless Wayland compositor. Where the compositor leaves title bars to its
# clients (weston, mutter, GNOME Shell) they run through its Xwayland, whose window manager draws
# the title bar from the window's hints (the whole title, a close button only): checks that the
# splitter got there, with those hints. Under KWin, which draws title bars itself, they stay on
# Wayland. Under mutter, GNOME Shell and KWin also, from the keyboard alone, with keys pressed
# through the compositor (its remote desktop, or KWin's fake input) as a user's keyboard: the
# splitter has the keyboard at launch; its file dialog is owned by it and over it, left by
# Escape; a split is typed, its box owned, without a taskbar button (but under KWin) and
# centred over its frame; the merger comes up with the keyboard, Alt+Tab brings the splitter
# back, a merge is typed and its box centred; both end when left or closed. (weston gives no
# way to press keys.) Pictures of the title bars go to OUTPUT-DIR/DESKTOP-wayland. Runs in a
# mount and network namespace of its own with private X socket folders, so that the Xwayland
# the compositor starts is reached by this test alone. Exits 77 when the compositor is missing
# or cannot start here.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 weston|mutter|gnome-shell|kwin BUILD-DIR OUTPUT-DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
desktop=$1
build=$(cd "$2" && pwd)
case "$desktop" in
    weston | mutter | gnome-shell) compositor=$desktop ;;
    kwin) compositor=kwin_wayland ;;
    *) echo "unknown desktop $desktop" >&2; exit 2 ;;
esac
if [ "${KALVORO_IN_NAMESPACE:-}" != yes ]; then
    source "$here/processes.sh"
    command -v "$compositor" >/dev/null || skip_desktop "$compositor is not installed"
    command -v Xwayland >/dev/null || skip_desktop "Xwayland is not installed"
    if [ "$desktop" = kwin ]; then
        [ -x "$build/tests/desktop/fake_input_keys" ] ||
            skip_desktop "no client of KWin's fake input was built (plasma-wayland-protocols is not installed)"
    fi
    mkdir -p "$3"
    again_in_own_namespace "$0" "$@"
fi
pictures=$(cd "$3" && pwd)/$desktop-wayland
source "$here/x11-session.sh"
source "$here/frames.sh"
source "$here/compositor-keys.sh"
source "$here/endless-display-close.sh"
deadline 60
work=$(mktemp -d)
on_exit "rm -rf $(printf %q "$work")"
rm -rf "$pictures"
mkdir -p "$pictures"
on_exit "cp $(printf %q "$work")/*.log $(printf %q "$pictures")/ 2>/dev/null"
export XDG_CURRENT_DESKTOP=$desktop
[ "$desktop" != gnome-shell ] || XDG_CURRENT_DESKTOP=GNOME
[ "$desktop" != kwin ] || XDG_CURRENT_DESKTOP=KDE
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
cd "$work"
show_log() { tail -n 20 "$work/compositor.log"; }

start_bus "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$bus_address
socket=wayland-kalvoro
case "$desktop" in
    weston)
        start_server "$work/compositor.log" weston --backend=headless-backend.so --xwayland \
            --socket=$socket --width=1024 --height=768
        ;;
    mutter)
        start_server "$work/compositor.log" mutter --wayland --headless \
            --virtual-monitor 1024x768 --wayland-display=$socket
        ;;
    gnome-shell)
        # GNOME Shell asks logind on the system bus: a private bus with a stand-in answers it.
        ulimit -c 0 # GNOME Shell 43 may crash when it is ended: no core left behind
        start_bus "$work/system-bus" --config-file="$here/system-bus.conf"
        export DBUS_SYSTEM_BUS_ADDRESS=$bus_address
        start_server "$work/logind.log" /usr/bin/python3 "$here/logind-stand-in.py"
        wait_for --while "$server_pid" 10 "the stand-in for logind to own its name" \
            grep -q owned "$work/logind.log" || { cat "$work/logind.log"; fail "no logind"; exit 1; }
        start_server "$work/compositor.log" gnome-shell --wayland --headless \
            --virtual-monitor 1024x768 --wayland-display=$socket
        ;;
    kwin)
        # Its file capability (for its scheduling) may be refused where the bounding set lacks
        # it, as in a container: the exec fails then, where a copy without it runs.
        kwin=$(command -v kwin_wayland)
        if ! "$kwin" --version >/dev/null 2>&1; then
            cp "$kwin" "$work/kwin_wayland"
            kwin=$work/kwin_wayland
        fi
        # Keys do not repeat (see xset below): KWin tells its Wayland clients so.
        mkdir -p "$XDG_CONFIG_HOME"
        printf '[Keyboard]\nKeyRepeat=nothing\n' >"$XDG_CONFIG_HOME/kcminputrc"
        # Fake input and pictures of the screen are offered only to the clients a desktop file
        # allows, which a test's have not.
        KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 start_server "$work/compositor.log" "$kwin" \
            --virtual --xwayland --socket=$socket --width=1024 --height=768
        ;;
esac
wait_for --while "$server_pid" 10 "$desktop to listen at $socket" \
    test -S "$XDG_RUNTIME_DIR/$socket" || { show_log; skip_desktop "$desktop did not start here"; }
# The X display the compositor opened for Xwayland, the first in this /tmp: mutter opens a
# second after it for its own services (GNOME's settings daemons), which from mutter 51 on
# answers no other client.
x_socket() { x=$(find /tmp/.X11-unix -name 'X*' | sort -V | head -n 1) && [ -n "$x" ]; }
wait_for 5 "$desktop to open a display for Xwayland" x_socket ||
    { show_log; skip_desktop "$desktop opened no display for Xwayland here"; }
export WAYLAND_DISPLAY=$socket DISPLAY=:${x##*/X}
# mutter's Xwayland admits the clients of its own authority file.
auth=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)
[ -z "$auth" ] || export XAUTHORITY=$auth
echo "Xwayland on $DISPLAY"
[ "$desktop" != gnome-shell ] || start_gnome_x11_settings "$work/xsettings.log"

keyboard=()
case "$desktop" in
    mutter | gnome-shell)
        keyboard=(/usr/bin/python3 "$here/remote-desktop-keys.py")
        wait_for 30 "$desktop to offer its remote desktop" bus_has org.gnome.Mutter.RemoteDesktop ||
            { show_log; fail "$desktop offers no remote desktop"; exit 1; }
        ;;
    kwin) keyboard=("$build/tests/desktop/fake_input_keys") ;;
esac
[ ${#keyboard[@]} -eq 0 ] || start_keyboard "$work" "${keyboard[@]}"

shell() { /usr/bin/python3 "$here/gnome-shell-query.py" "$@"; }
shell_answers() { shell overview >/dev/null 2>&1; }
shell_overview() { [ "$(shell overview)" = "$1" ]; }
escape_overview() { shell_overview false || { keys Escape; false; }; }
if [ "$desktop" = gnome-shell ]; then
    # It comes up in its overview; a user leaves it by Escape before starting a program.
    wait_for 60 "GNOME Shell to answer on its bus" shell_answers ||
        { show_log; skip_desktop "GNOME Shell does not answer on its bus here"; }
    wait_for 15 "GNOME Shell to show its overview" shell_overview true || true
    wait_for --every 0.5 10 "the overview to close by Escape" escape_overview ||
        fail "the overview does not close by Escape"
fi

# Xwayland keeps no picture of its root: GNOME Shell takes them (mutter offers none).
case "$desktop" in
    gnome-shell) area_picture() { shell picture "$@"; } ;;
    kwin) area_picture() { kwin_query picture "$@"; } ;;
    *) area_picture() { echo "no picture of the screen under $desktop" >&2; } ;;
esac

property() { xprop -id "$1" "$2" 2>/dev/null || true; }
active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p'; }
active_is() { [ "$(($(active)))" -eq "$(($1))" ]; }
owned_by() { grep -q "# $(printf '0x%x' "$2")" <<<"$(property "$1" WM_TRANSIENT_FOR)"; }
skips_taskbar() { grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$(property "$1" _NET_WM_STATE)"; }
if [ "$desktop" = kwin ]; then
    # On Wayland, where X sees nothing of the program, KWin tells of its windows: a window is
    # named by its caption there.
    kwin_query() { /usr/bin/python3 "$here/kwin-query.py" "$@"; }
    # kwin_window CAPTION FIELD: that field of the window's line (2 active, 3 owner, 4
    # skip-taskbar, 5 frame, 6 title bar height, 7 desktop file).
    kwin_window() { kwin_query windows | awk -F '\t' -v c="$1" -v f="$2" '$1 == c { print $f; n++ } END { exit !n }'; }
    window_named() { kwin_window "$1" 1 >/dev/null && echo "$1"; }
    active_is() { [ "$(kwin_window "$1" 2)" = active ]; }
    owned_by() { [ "$(kwin_window "$1" 3)" = "$2" ]; }
    skips_taskbar() { [ "$(kwin_window "$1" 4)" = skip-taskbar ]; }
    frame() { kwin_window "$1" 5; }
    title_bar_picture() {
        local x y w top
        read -r x y w _ <<<"$(frame "$1")" && top=$(kwin_window "$1" 6) || return 0
        ((top > 0 && x >= 0 && y >= 0)) || return 0
        area_picture "$x" "$y" "$w" "$top" "$2" || true
    }
fi
# How near a box's centre lies to its window's: 1 px where the program places it (on X); 2 px
# where KWin does (on Wayland, which lets no program place its windows): KWin has been measured
# to put the merger's box 1.5 px off.
centred_to=1
[ "$desktop" != kwin ] || centred_to=2
is_active() { wait_for 3 "window $1 to be the active one" active_is "$1"; }
# dialog_of OWNER TITLE NAME: waits for the visible window TITLE and sets dialog to its id;
# fails unless it is owned by OWNER, has the keyboard and (but under KWin on Wayland, which
# leaves that to its taskbar) no taskbar button.
dialog_of() {
    dialog=$(find_window "$2") || return 1
    owned_by "$dialog" "$1" || fail "$3 is not transient for its window"
    [ "$desktop" = kwin ] || skips_taskbar "$dialog" || fail "$3 has a taskbar button"
    is_active "$dialog" || fail "$3 does not have the keyboard"
}

# The compositor drops the keys of a new keyboard until it has taken it in, later on a busy
# machine: keys go to a window of the test's own until one arrives there.
activated() { active_is "$1" || { xdotool windowactivate "$1" 2>/dev/null; false; }; }
key_arrives() { keys shift && grep -q KeyPress "$work/probe.log"; }
if [ ${#keyboard[@]} -gt 0 ]; then
    start_server "$work/probe.log" xev -event keyboard
    probe=$server_pid
    probe_window=$(find_window "Event Tester") || { fail "no window to try the keyboard on"; exit 1; }
    # mutter does not hand xev's window the keyboard by itself: it is asked, again until it
    # has taken the window in.
    wait_for --every 0.5 10 "the window to try the keyboard on to be active" activated "$probe_window" ||
        { fail "the window to try the keyboard on is not active"; exit 1; }
    wait_for --every 0.5 20 "a key to arrive" key_arrives || { fail "no key arrives"; exit 1; }
    end_server "$probe"
    # A key whose letting go comes late on a busy machine would repeat, as a held key does:
    # "3000" typed as "30000". A hand lets go in time.
    xset r off
fi

head -c 10000 /dev/urandom >holiday.mkv
# Under each compositor: where the programs stay on Wayland (KWin) it holds their display close;
# on Xwayland it has none to hold.
endless_display_close "$work"
start_server "$work/partcut.log" "${endless_close[@]}" "$build/partcut/app/partcut"
app=$server_pid
id=$(find_window "Kalvoro - Splitter") || { show_log; cat "$work/partcut.log"; fail "the splitter did not come up"; exit 1; }
if [ "$desktop" = kwin ]; then
    # KWin draws the title bar itself: the program stays on Wayland, where its hints are not
    # asked for; KWin matches it to its menu entry.
    [ "$(kwin_window "$id" 7)" = org.kalvoro.partcut ] ||
        fail "KWin matched no menu entry: '$(kwin_window "$id" 7)'"
    xdotool search --name "^Kalvoro - Splitter\$" >/dev/null 2>&1 && fail "the splitter went to Xwayland"
else
    props=$(xprop -id "$id")
    echo "on Xwayland: $(grep -E '^(WM_CLASS|_NET_WM_WINDOW_TYPE|_MOTIF_WM_HINTS)' <<<"$props" | tr '\n' ' ')"
    grep -q '_NET_WM_WINDOW_TYPE_NORMAL' <<<"$props" || fail "not a normal window"
    grep -qE '^_MOTIF_WM_HINTS.*= 0x3, 0x24, 0x1a,' <<<"$props" || fail "no close-only hints"
    grep -q '^_GTK_APPLICATION_ID.*"org.kalvoro.partcut"' <<<"$props" || fail "no application id"
fi
[ "$desktop" != weston ] || exit "$failed" # no keyboard of its own to press keys through

is_active "$id" || fail "the splitter does not have the keyboard at launch"
# The file dialog first: leaving it by Escape empties the path box, as its cancel does. It is
# centred over the window in the middle of the screen, where it fits: moved there through X
# (KWin puts it there itself).
if [ "$desktop" != kwin ]; then
    move_to_middle "$id" || fail "the splitter could not be moved to the middle of the screen"
fi
keys Tab Tab space # past the size box to Browse...
if dialog_of "$id" "Open Source File" "the file dialog"; then
    check_placed "$id" "$dialog" "the file dialog" centred "$centred_to"
    keys Escape
    is_active "$id" || fail "the splitter has not got the keyboard back after its dialog"
else
    fail "no file dialog"
fi
keys shift+Tab shift+Tab
type_text "$work/holiday.mkv"
keys Tab
type_text 3000
keys Tab Tab Return # past Browse... to Split File
if dialog_of "$id" "Kalvoro Splitter" "the message box"; then
    box=$dialog
    check_placed "$id" "$box" "the message box" centred "$centred_to"
    title_bar_picture "$id" "$pictures/title-bar-window.png"
    title_bar_picture "$box" "$pictures/title-bar-box.png"
    keys Return
    is_active "$id" || fail "the splitter has not got the keyboard back after its box"
else
    fail "no message box after the split"
fi
[ "$(stat -c %s holiday.004 2>/dev/null)" = 1000 ] || fail "the split did not make 4 segments: $(ls)"

# The merger, started while the splitter is open, comes up with the keyboard; Alt+Tab, as a
# hand presses it (the switcher takes its choice when Alt is let go), goes through the
# compositor's switcher to the splitter.
start_server "$work/partjoin.log" "${endless_close[@]}" "$build/partjoin/app/partjoin"
join=$server_pid
merger=$(find_window "Kalvoro - Merge") || { cat "$work/partjoin.log"; fail "the merger did not come up"; exit 1; }
is_active "$merger" || fail "the merger does not have the keyboard when started over the splitter"
# The holds are a hand's pace, which is what is tried: no compositor shows its switcher to X.
alt_tab() { press keydown alt sleep 0.2 key Tab sleep 0.3 keyup alt; }
# GNOME Shell on Wayland, on an idle machine, has mostly let the first Alt+Tab after the merger
# came up pass and switched on the second (on a busy one, and on X11, on the first), however
# long Alt is held: a user presses it again.
switched() { alt_tab && is_active "$id"; }
for try in first second third; do
    if switched; then
        echo "splitter: back by Alt+Tab, the $try time"
        break
    fi
    [ "$try" != third ] || fail "Alt+Tab does not bring the splitter back"
done
# Back to the merger as its taskbar button would ask, where X reaches it (Alt+Tab under KWin).
if [ "$desktop" = kwin ]; then
    alt_tab
else
    xdotool windowactivate "$merger" 2>/dev/null || true
fi
is_active "$merger" || fail "the merger could not be activated"
type_text "$work/holiday.001"
keys Tab Tab KP_Enter # past Browse... to Merge, by the keypad's Enter
if dialog_of "$merger" "Kalvoro Merge" "the merger's message box"; then
    check_placed "$merger" "$dialog" "the merger's message box" centred "$centred_to"
    keys Return
    # Gone before the window is closed: Qt 6.8 and later ignore a close asked of a window under
    # its modal box.
    wait_for 5 "the merger's box to close" no_window_named "Kalvoro Merge" ||
        fail "the merger's message box did not close by Return"
    is_active "$merger" || fail "the merger has not got the keyboard back after its box"
else
    fail "no message box after the merge"
fi
cmp -s holiday.mkv holiday.src || fail "the merge did not give the file back: $(ls)"
# Left by Exit; under KWin closed by KWin, which has been seen to give keys pressed just after
# a box closed to the window below.
if [ "$desktop" = kwin ]; then
    kwin_query close "Kalvoro - Merge"
else
    keys Tab Return # Exit
fi
wait_until_gone 10 "$join" "the merger once left" || true
is_active "$id" || fail "the splitter does not get the keyboard back when the merger ends"

if [ "$desktop" = kwin ]; then
    kwin_query close "Kalvoro - Splitter" # as its close button does
else
    wmctrl -c "Kalvoro - Splitter"
fi
wait_until_gone 10 "$app" "the splitter once its window was closed" || true
exit "$failed"
