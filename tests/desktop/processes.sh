# shellcheck shell=bash
# Sourced by the desktop test drivers: what they start (X server, window manager, compositor,
# bus, panel, the program) is ended by its process group when the script ends, also when it
# fails, is interrupted or runs out of time; nothing it started outlives it.
# shellcheck source-path=SCRIPTDIR/..
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

server_pid=
_processes_groups=()
_processes_names=()
_processes_cleanups=()

# on_exit COMMAND: runs COMMAND (a string, eval'ed) when the script ends, after the servers
# are ended; the last one added runs first.
on_exit() { _processes_cleanups=("$1" "${_processes_cleanups[@]}"); }

_processes_end() {
    local rc=$? i group
    trap - EXIT TERM INT HUP
    # The newest first: a program before its compositor, a window manager before its X server.
    for ((i = ${#_processes_groups[@]} - 1; i >= 0; i--)); do
        [ "$rc" -eq 0 ] || kill -0 "${_processes_groups[i]}" 2>/dev/null ||
            echo "(${_processes_names[i]} had ended before the script)" >&2
        end_server "${_processes_groups[i]}"
    done
    for group in "${_processes_cleanups[@]}"; do eval "$group" || true; done
    exit "$rc"
}
trap _processes_end EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# start_server LOG COMMAND...: starts COMMAND in a process group of its own (runuser, dbus and
# some window managers fork, so the group is what is ended), its output to LOG; sets
# server_pid. It is also sent SIGTERM if this script dies without its traps (SIGKILL at a
# time-out; a shell function is not, as the subshell that runs it is its parent). Never call
# it inside $(...): the subshell would be the parent that dies.
start_server() {
    local log=$1
    shift
    set -m
    if declare -F "$1" >/dev/null; then
        "$@" >"$log" 2>&1 </dev/null &
    else
        setpriv --pdeathsig TERM -- "$@" >"$log" 2>&1 </dev/null &
    fi
    server_pid=$!
    set +m
    _processes_groups+=("$server_pid")
    _processes_names+=("$1")
}

# end_server PID: ends the process group of PID (SIGTERM, then SIGKILL after two seconds, more
# on a busy machine).
end_server() {
    local group=$1
    kill -TERM -- "-$group" 2>/dev/null || return 0
    wait_for 2 "$group to end by SIGTERM" gone "-$group" 2>/dev/null ||
        kill -KILL -- "-$group" 2>/dev/null || true
    wait "$group" 2>/dev/null || true
}

# deadline SECONDS: ends the script (through its traps) when it runs longer than SECONDS times
# the load factor, so that a hung desktop never outlives the test; CTest's own time-out, later,
# would kill without traps.
deadline() {
    local script=$$ seconds
    seconds=$(scaled "$1")
    start_server /dev/stderr bash -c \
        "sleep $seconds; echo 'FAIL: timed out after $seconds s ($1 s on an idle machine)' >&2; kill -TERM $script"
}

# skip_desktop REASON...: a desktop this machine cannot run is skipped, unless
# KALVORO_REQUIRE_DESKTOPS is yes (CI sets it), where every desktop must run: a failure.
skip_desktop() {
    if [ "${KALVORO_REQUIRE_DESKTOPS:-}" = yes ]; then
        echo "FAIL: $*, and every desktop is required here (KALVORO_REQUIRE_DESKTOPS=yes)"
        exit 1
    fi
    skip "$@"
}

# skip_release_lacks REASON...: what this release of the system itself no longer offers, which
# no package or setting here brings back: a skip also where every desktop is required, saying
# that it is the release's own.
skip_release_lacks() {
    skip "this release no longer offers it, and the project cannot bring it back: $*"
}

# in_own_namespace SCRIPT ARGS...: runs the script again in a mount and network namespace of
# its own with a /tmp of its own (x-namespace.sh), with KALVORO_IN_NAMESPACE=yes, and exits with
# its status: no other X server on the machine (another run's, a desktop's, one in a root beside
# it that shares this network) can reach or take its displays, and their lock files stay out of
# the machine's /tmp. An ordinary user gets one through a user namespace, as that user still.
# Returns 1 where none can be made here. TMPDIR, unless set, becomes a folder in /tmp of the
# machine's, so that what the script makes there is reachable from outside while it runs.
in_own_namespace() {
    local how=(--mount --net) rc=0 made=''
    [ "$(id -u)" -eq 0 ] || how=(--user --map-root-user --mount --net)
    unshare "${how[@]}" true 2>/dev/null || return 1
    if [ -z "${TMPDIR:-}" ] || [ "$(realpath -m "$TMPDIR")" = /tmp ]; then
        made=$(mktemp -d /tmp/kalvoro-namespace.XXXXXX)
        chmod 1777 "$made" # as /tmp, which it stands for: the test user makes its folders there
    fi
    TMPDIR=${made:-$TMPDIR} KALVORO_NAMESPACE_TMPDIR=$made KALVORO_IN_NAMESPACE=yes unshare "${how[@]}" --fork --kill-child -- \
        "$BASH" "$(dirname "${BASH_SOURCE[0]}")/x-namespace.sh" "$(id -u)" "$(id -g)" \
        "$BASH" "$@" || rc=$?
    [ -z "$made" ] || rm -rf "$made"
    exit "$rc"
}

# in_own_namespace_or_here SCRIPT ARGS...: in_own_namespace, unless the script runs in one
# already; where none can be made (an ordinary user without user namespaces) it goes on here,
# among the machine's displays, and says so.
in_own_namespace_or_here() {
    [ "${KALVORO_IN_NAMESPACE:-}" = yes ] || in_own_namespace "$@" ||
        echo "no network namespace can be made here: the X servers share the machine's displays" >&2
}

# again_in_own_namespace SCRIPT ARGS...: in_own_namespace, as root; a desktop skip where none
# can be made here.
again_in_own_namespace() {
    [ "$(id -u)" -eq 0 ] ||
        skip_desktop "needs root, for a mount and network namespace of its own (unshare --mount --net)"
    in_own_namespace "$@" ||
        skip_desktop "no mount and network namespace can be made here (unshare --mount --net fails)"
}
