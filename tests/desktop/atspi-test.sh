#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# atspi-test.sh partcut|partjoin BUILD-DIR: runs the program on a virtual display with a window
# manager, its own session bus and the accessibility bus, and drives it through that bus as a
# screen reader would (atspi-test.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1 build=$2
source "$here/x11-session.sh"
deadline 90
work=$(mktemp -d)
on_exit "rm -rf $(printf %q "$work")"
start_x_server
start_window_manager
start_bus "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$bus_address
start_server "$work/launcher.log" /usr/libexec/at-spi-bus-launcher --launch-immediately
# Qt speaks to the bus only when asked: a screen reader would switch it on for the desktop.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
KALVORO_LOAD_FACTOR=$(load_factor)
export KALVORO_LOAD_FACTOR
head -c 10000 /dev/urandom >"$work/holiday.mkv"
case "$program" in
    partcut)
        /usr/bin/python3 "$here/atspi-test.py" "$build/partcut/app/partcut" "Kalvoro - Splitter" \
            "Split File" $'The process completed successfully.\nThe file was split to 4 segments.' 0 \
            "Filename:=$work/holiday.mkv" "Segment:=3000"
        ;;
    partjoin)
        split -b 3000 -a 3 --numeric-suffixes=1 "$work/holiday.mkv" "$work/holiday."
        /usr/bin/python3 "$here/atspi-test.py" "$build/partjoin/app/partjoin" "Kalvoro - Merge" \
            "Merge" $'The process completed successfully.\n4 file segments were merged.' 0 \
            "Image Filename:=$work/holiday.003"
        cmp "$work/holiday.mkv" "$work/holiday.src"
        ;;
esac
