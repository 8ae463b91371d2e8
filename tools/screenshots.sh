#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/..
# Takes a picture of each program's window after a successful run, on a virtual display with
# a window manager, and writes them to docs/. Run after a build (./test.sh or ./run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" --tests
source "$root/tests/desktop/x11-session.sh"
cd "$root"
# The programs of ./test.sh's build, or else of ./run.sh's.
build=build
[ -x build/partcut/app/partcut ] || build="build-programs"

# The files lie where a user's would, in a home folder made for the pictures and removed after.
home=/home/alex
[ ! -e "$home" ] || { echo "$home exists; it is needed for the pictures" >&2; exit 1; }
work=$home/Videos
on_exit "rm -rf $(printf %q "$home")"
mkdir -p "$work" docs
head -c 100000 /dev/urandom >"$work/holiday.mkv"
start_x_server 640x480x24
start_window_manager

# shoot PROGRAM CAPTION PICTURE KEYS...: starts PROGRAM, types KEYS into its window (words are
# typed, names in <> are keys), dismisses the message and saves the window as PICTURE.
shoot() {
    local program=$1 caption=$2 picture=$3
    shift 3
    start_server /dev/stderr "$build/$program/app/$program"
    local app=$server_pid id
    id=$(find_window "$caption") || return 1
    xdotool windowactivate --sync "$id"
    for keys in "$@"; do
        case "$keys" in
            \<*\>) xdotool key --delay 50 "${keys:1:-1}" ;;
            *) xdotool type --delay 10 "$keys" ;;
        esac
    done
    # The message box, whose title is the caption without its dash.
    find_window "${caption/ - / }" >/dev/null || return 1
    xdotool key Return
    wait_for 5 "the message box to close" no_window_named "${caption/ - / }"
    wait_still 5 "the window drawn again where the box was" xwd -silent -frame -id "$id" || true
    xwd -silent -frame -id "$id" |
        xwdtopnm 2>/dev/null | pnmtopng >"docs/$picture"
    wmctrl -c "$caption"
    wait "$app"
    echo "wrote docs/$picture"
}

shoot partcut "Kalvoro - Splitter" partcut.png "$work/holiday.mkv" "<Tab>" 30000 "<Tab>" "<Tab>" "<space>"
shoot partjoin "Kalvoro - Merge" partjoin.png "$work/holiday.001" "<Tab>" "<Tab>" "<space>"
