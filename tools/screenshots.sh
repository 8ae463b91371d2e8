#!/usr/bin/env bash
# Takes a picture of each program's window after a successful run, on a virtual display with
# a window manager, and writes them to docs/. Run after a build (./test.sh or ./run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --on-display ]; then
    tools/install-deps.sh --tests x11-apps netpbm
    exec xvfb-run -a -s "-screen 0 640x480x24" "$0" --on-display
fi

# The files lie where a user's would, in a home folder made for the pictures and removed after.
home=/home/alex
[ ! -e "$home" ] || { echo "$home exists; it is needed for the pictures" >&2; exit 1; }
work=$home/Videos
trap 'rm -rf "$home"' EXIT
mkdir -p "$work" docs
head -c 100000 /dev/urandom >"$work/holiday.mkv"
# shellcheck source=SCRIPTDIR/x11-session.sh
source tools/x11-session.sh
start_window_manager

# shoot PROGRAM CAPTION PICTURE KEYS...: starts PROGRAM, types KEYS into its window (words are
# typed, names in <> are keys), dismisses the message and saves the window as PICTURE.
shoot() {
    local program=$1 caption=$2 picture=$3
    shift 3
    "build/$program/app/$program" &
    local app=$! id
    id=$(find_window "$caption") || { kill "$app"; return 1; }
    xdotool windowactivate --sync "$id"
    for keys in "$@"; do
        case "$keys" in
            \<*\>) xdotool key --delay 50 "${keys:1:-1}" ;;
            *) xdotool type --delay 10 "$keys" ;;
        esac
    done
    sleep 1
    xdotool key Return # the message box
    sleep 0.5
    xwd -silent -frame -id "$id" |
        xwdtopnm 2>/dev/null | pnmtopng >"docs/$picture"
    wmctrl -c "$caption"
    wait "$app"
    echo "wrote docs/$picture"
}

shoot partcut "Kalvoro - Splitter" partcut.png "$work/holiday.mkv" "<Tab>" 30000 "<Tab>" "<Tab>" "<space>"
shoot partjoin "Kalvoro - Merge" partjoin.png "$work/holiday.001" "<Tab>" "<Tab>" "<space>"
