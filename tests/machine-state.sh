#!/usr/bin/env bash
# machine-state.sh STATE COMMAND...
# Runs a test binary on a machine in another state than this one, so that no test relies on
# the state of the machine it was written on:
#   just-booted  the clocks say the machine booted a minute ago (a time namespace), so a steady
#                clock's readings are small;
#   de_DE        a German locale: a decimal comma, and the system's messages translated.
# Exits 77 (a skip to CTest), saying why, where this machine cannot make that state.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 just-booted|de_DE COMMAND..." >&2; exit 2; }
state=$1
shift
case "$state" in
    just-booted)
        uptime=$(cut -d. -f1 /proc/uptime)
        offset=$((60 - uptime))
        namespace=(unshare --time --fork --monotonic="$offset" --boottime="$offset")
        # An ordinary user may make one inside a user namespace of their own, mapped to
        # themselves: as root there, the tests would take the rows only root meets (mknod).
        [ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-current-user "${namespace[@]:1}")
        if ! "${namespace[@]}" true 2>/dev/null; then
            echo "SKIP: needs a time namespace, and '${namespace[*]}' fails here"
            exit 77
        fi
        exec "${namespace[@]}" "$@"
        ;;
    de_DE)
        # The locale is compiled for this run alone, so that nothing is left on the machine.
        locales=$(mktemp -d)
        trap 'rm -rf "$locales"' EXIT
        if ! localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" 2>/dev/null; then
            echo "SKIP: needs the German locale compiled, which fails here (sudo apt-get install locales)"
            exit 77
        fi
        LOCPATH=$locales LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE=de "$@"
        ;;
    *)
        echo "unknown state $state" >&2
        exit 2
        ;;
esac
