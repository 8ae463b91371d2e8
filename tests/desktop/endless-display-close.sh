# shellcheck shell=bash
# Sourced by the drivers whose programs may run as native Wayland clients. Where CTest names it
# (KALVORO_ENDLESS_DISPLAY_CLOSE), EndlessDisplayClose.cpp is preloaded into the program: its
# toolkit's display connection never finishes closing, as where Qt's Wayland plugin waits for
# ever on its own threads there, and the program must end all the same once its window has gone.
# A program on X11 (Xwayland included) makes no Wayland connection for it to hold.

# endless_display_close DIR: sets endless_close to the command that runs a program so (an env
# with the preload, to put before the program's own command), the library copied into DIR,
# readable by all (LD_PRELOAD splits a path at spaces); to none where CTest names no library.
# shellcheck disable=SC2034 # read by the scripts that source this
endless_display_close() {
    endless_close=()
    [ -n "${KALVORO_ENDLESS_DISPLAY_CLOSE:-}" ] || return 0
    install -m 644 "$KALVORO_ENDLESS_DISPLAY_CLOSE" "$1/endless-display-close.so"
    # The preloaded library comes before the sanitizer's runtime, which a program without one
    # ignores. Leaks are not looked for: the Wayland client libraries keep allocations in plugins
    # they unload, which LeakSanitizer cannot name to suppress.
    endless_close=(env LD_PRELOAD="$1/endless-display-close.so"
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0")
}
