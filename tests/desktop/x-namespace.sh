#!/usr/bin/env bash
# x-namespace.sh UID GID COMMAND...: run by in_own_namespace (processes.sh) as the root of a
# new mount and network namespace. Gives the namespace a /tmp of its own, so that the X socket
# folders and the lock files (/tmp/.Xn-lock) of the X servers started in it are seen by no
# other and never left in the machine's /tmp; what lies in the machine's /tmp now is bound in
# again at its place, so that the build tree, TMPDIR and what the caller made there stay the
# machine's, written through. Then runs COMMAND as UID:GID (mapped in a user namespace of its
# own where this namespace's root is a user namespace's).
set -euo pipefail
uid=$1 gid=$2
shift 2
start=$PWD
# The working folder keeps the machine's /tmp reachable under the new one: the sources below
# are taken from it as they are written (canonicalized, they would name the new /tmp's).
cd /tmp
exec {machine}<.
mount -t tmpfs -o mode=1777 kalvoro-tmp /tmp
shopt -s dotglob nullglob
for entry in *; do
    case $entry in
        .X11-unix | .ICE-unix | .X*-lock | .tX*-lock) continue ;;
    esac
    # One that goes meanwhile (another run's) is left out.
    if [ -L "$entry" ]; then
        cp -P -- "$entry" "/tmp/$entry" 2>/dev/null || true
    elif [ -d "$entry" ]; then
        mkdir -- "/tmp/$entry"
        mount --no-canonicalize --rbind -- "$entry" "/tmp/$entry" 2>/dev/null || rmdir -- "/tmp/$entry"
    else
        : >"/tmp/$entry"
        mount --no-canonicalize --bind -- "$entry" "/tmp/$entry" 2>/dev/null || rm -f -- "/tmp/$entry"
    fi
done
cd "$start"
mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix
run=("$@")
[ "$(id -u)" -eq "$uid" ] || run=(unshare --user --map-user="$uid" --map-group="$gid" -- "$@")
made=${KALVORO_NAMESPACE_TMPDIR:-}
unset KALVORO_NAMESPACE_TMPDIR
[ -n "$made" ] || exec {machine}<&- "${run[@]}"
# The folder in_own_namespace made for TMPDIR goes after the command, also when its caller was
# killed first (at a CTest time-out), through the machine's /tmp, which the new one hides. A
# signal to all (Ctrl+C) ends the command, then this.
trap : INT TERM HUP
"${run[@]}" <&0 {machine}<&- &
command=$!
rc=0
wait "$command" || rc=$?
while kill -0 "$command" 2>/dev/null; do
    rc=0
    wait "$command" || rc=$?
done
rm -rf "/proc/self/fd/$machine/${made#/tmp/}"
exit "$rc"
