# shellcheck shell=bash
# Sourced by the tests that drive a built program's window on a virtual display, after
# x11-session.sh and device-test.sh: finding the window, and starting an operation from the
# keyboard as a user would.

# wait_for_window APP LOG: waits until the program of id APP shows its window, setting id to it;
# ends the script with a failure (the end of LOG with it) where it shows none.
wait_for_window() {
    local app=$1 log=$2
    id=''
    window_of_app() { id=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1) && [ -n "$id" ]; }
    wait_for --while "$app" 60 "the program's window" window_of_app ||
        {
            echo "FAIL: the program showed no window on $DISPLAY"
            tail -n 20 "$log"
            describe_process "$app"
            exit 1
        }
    window_settles "$id" # the keyboard is waited for where it is needed
}

# start_operation OPERATION SOURCE [SIZE]: types SOURCE (and for a split, the segment SIZE) into
# the window found by wait_for_window and presses its split or join button.
start_operation() {
    local operation=$1 source=$2 size=${3:-}
    # The keys go where the keyboard is: wait until that is the window.
    focused() {
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && return 0
        xdotool windowactivate "$id" >/dev/null 2>&1 || true
        false
    }
    wait_for 10 "the window to get the keyboard" focused ||
        { echo "FAIL: the window never got the keyboard"; exit 1; }
    xdotool type --delay 2 "$source"
    if [ "$operation" = split ]; then
        xdotool key Tab
        xdotool type --delay 2 "$size"
    fi
    xdotool key Tab Tab space # past Browse... to the action button
}
