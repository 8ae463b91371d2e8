#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# wayland-test.sh BINARY CAPTION WIDTH HEIGHT DESKTOP-FILE [PICTURE]
# Starts the program on a headless Wayland compositor (sway, which will not run as root, so
# both run as an ordinary user then) in a runtime folder of its own; checks the title, the
# fixed size it asks for (min = max), the size it got (its client area: sway draws the title
# bar, so the window draws none of its own) and that its app id is the desktop entry's name; closes it through the compositor and expects the program to exit 0.
set -euo pipefail
[ $# -eq 5 ] || [ $# -eq 6 ] ||
    { echo "usage: $0 BINARY CAPTION WIDTH HEIGHT DESKTOP-FILE [PICTURE]" >&2; exit 2; }
binary=$1 caption=$2 width=$3 height=$4 desktop=$5 picture=${6:-}
app_id=$(basename "$desktop" .desktop)
source "$(dirname "$0")/test-user.sh"
source "$(dirname "$0")/processes.sh"
source "$(dirname "$0")/endless-display-close.sh"
# sway makes the sockets and lock file of its Xwayland at once: they stay in a namespace of the
# script's own.
in_own_namespace_or_here "$0" "$@"
deadline 60

runtime=$(mktemp -d)
on_exit "rm -rf $(printf %q "$runtime")"
chmod 700 "$runtime"
printf 'output HEADLESS-1 resolution 1024x768\n' >"$runtime/config"
install -m 755 "$binary" "$runtime/program"
endless_display_close "$runtime"
chown -R "$test_user" "$runtime"
# A clean environment but for the sanitizers' options, which a sanitizer build needs. Leaks are
# not looked for here: the Wayland client libraries keep allocations in plugins they unload,
# which LeakSanitizer cannot name to suppress (every other test looks for leaks).
sanitizers=()
[ -z "${UBSAN_OPTIONS:-}" ] || sanitizers+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
sanitizers+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
# No session bus: without an address libdbus would start one by itself, which outlives the test.
run() {
    as_test_user env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" HOME="$runtime" \
        DBUS_SESSION_BUS_ADDRESS=disabled: "${sanitizers[@]}" "$@"
}

# The compositor and the program are children of runuser: each is ended by its process group.
start_server "$runtime/compositor.log" run WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$runtime/config"
wait_for --while "$server_pid" 10 "sway to listen at wayland-1" test -S "$runtime/wayland-1" ||
    { cat "$runtime/compositor.log"; echo "FAIL: the compositor did not start"; exit 1; }
socket=$(ls "$runtime"/sway-ipc.*.sock)

# The client's own record of what it asked of the compositor.
start_server "$runtime/program.log" run WAYLAND_DISPLAY=wayland-1 QT_QPA_PLATFORM=wayland \
    WAYLAND_DEBUG=client "${endless_close[@]}" "$runtime/program"
app=$server_pid
# windows: the program's windows, one a line: app id, width, height, title, focused.
windows() {
    run SWAYSOCK="$socket" swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    if node.get("app_id"):
        g = node["geometry"]
        print(node.get("app_id"), g["width"], g["height"], node["name"], node["focused"], sep="\t")
'
}
window=
first_window() { window=$(windows | head -n 1) && [ -n "$window" ]; }
wait_for --while "$app" 10 "the program's window in sway's tree" first_window ||
    { echo "FAIL: no window appeared"; exit 1; }
IFS=$'\t' read -r got_id got_width got_height got_title got_focus <<<"$window"
echo "window '$got_title', app id $got_id, ${got_width}x${got_height}, focused $got_focus"
[ "$got_focus" = True ] || fail "the window does not have the keyboard at launch"
[ "$got_title" = "$caption" ] || fail "expected the title '$caption'"
[ "$got_id" = "$app_id" ] || fail "expected the app id $app_id"
[ "$got_width" -eq "$width" ] && [ "$got_height" -eq "$height" ] || fail "expected ${width}x${height}"
for request in "set_min_size($width, $height)" "set_max_size($width, $height)"; do
    grep -qF "$request" "$runtime/program.log" || fail "the program never asked $request"
done

if [ -n "$picture" ] && command -v grim >/dev/null; then
    wait_still 5 "the screen" run WAYLAND_DISPLAY=wayland-1 grim - || true
    run WAYLAND_DISPLAY=wayland-1 grim "$runtime/picture.png" && mkdir -p "$(dirname "$picture")" &&
        cp "$runtime/picture.png" "$picture" || echo "no picture taken"
fi
# From the keyboard: a path that is not there, to the run button, and the box it brings (its
# title is the caption without the dash), which has the keyboard. Keys of a second virtual
# keyboard do not reach the box here, so the compositor closes it, as its close button does;
# the window has the keyboard again. (Qt keeps a window under its box open when the compositor
# closes it, as on X11: Qt 6.8 does so on Wayland too, where Qt 6.4 closed it.)
if command -v wtype >/dev/null; then
    tabs=(-k Tab -k Tab)
    [ "$got_id" = org.kalvoro.partcut ] && tabs+=(-k Tab)
    run WAYLAND_DISPLAY=wayland-1 wtype -d 20 nowhere "${tabs[@]}" -k Return
    box_title=${caption/ - / }
    box=
    message_box() { box=$(windows | grep -F "$(printf '\t%s\t' "$box_title")"); }
    if ! wait_for 5 "the message box in sway's tree" message_box; then
        fail "no message box came from the keyboard"
    else
        [ "$(cut -f5 <<<"$box")" = True ] || fail "the box does not have the keyboard"
        run SWAYSOCK="$socket" swaymsg "[app_id=\"$got_id\" title=\"^$box_title\$\"] kill" >/dev/null
        focused_again() { ! message_box && [ "$(windows | cut -f5)" = True ]; }
        wait_for 5 "the box to close and the window to have the keyboard" focused_again ||
            fail "the window does not have the keyboard again once its box closed"
    fi
fi
run SWAYSOCK="$socket" swaymsg "[app_id=\"$got_id\"] kill" >/dev/null
wait_until_gone 10 "$app" "the program once sway closed its window" || exit 1
rc=0
wait "$app" || rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
exit "$failed"
