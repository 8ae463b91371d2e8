#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# x-namespace-test.sh: a script on a virtual X server (on-x-display.sh) runs in a namespace of
# its own, beside an X server of the machine (its lock file and both sockets) on the first
# display from KALVORO_DISPLAYS's first that none holds: it takes that same number and reaches
# its own server, which leaves the machine's answering; it reads and writes the machine's /tmp
# through, makes its temporary files in the caller's TMPDIR, and the lock file of an X server
# killed inside it (as a compositor's Xwayland may be) is not left in the machine's /tmp. Once
# as root, once as an ordinary user through a user namespace; a row the machine cannot make is
# skipped, saying why.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/processes.sh"
source "$here/test-user.sh"
deadline 60
n=${KALVORO_DISPLAYS:-99-198}
n=${n%% *} && n=${n%-*}
# In the machine's /tmp itself, which the namespace binds in again, and where the test user
# can reach it.
work=$(mktemp -d /tmp/kalvoro-x-namespace-test.XXXXXX)
on_exit "rm -rf $(printf %q "$work")"
chmod 755 "$work"
# The scripts where the test user can read them (the source tree may lie where it cannot).
mkdir -p "$work/tests/desktop"
cp "$here/../common.sh" "$work/tests/"
cp "$here"/{processes,x11-session,x-namespace,on-x-display}.sh "$work/tests/desktop/"
chmod -R a+rX "$work/tests"
shared=$(mktemp /tmp/kalvoro-x-namespace-test.XXXXXX)
on_exit "rm -f $(printf %q "$shared")"
chmod 666 "$shared"

# The machine's X server, started here on the first number from there that none holds: one of
# another run, found there, may end while this row looks at it. Scripts side by side choose one
# at a time (start_x_server's lock on /tmp); a number taken meanwhile from elsewhere (a root
# sharing this network) is passed over.
machine_x_listens() { grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix; }
exec {guard}</tmp
flock -w "$(scaled 60)" "$guard" || { echo "FAIL: other scripts kept /tmp's lock"; exit 1; }
for try in 1 2 3 4 5; do
    while [ -e "/tmp/.X$n-lock" ] || machine_x_listens; do n=$((n + 1)); done
    start_server "$work/machine-x.log" Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp {guard}<&-
    wait_for --while "$server_pid" 10 "the machine's X server on :$n" machine_x_listens && break
    end_server "$server_pid"
    unset '_processes_groups[-1]' '_processes_names[-1]' # a number in use: not a server
    n=$((n + 1))
    [ "$try" -lt 5 ] || { cat "$work/machine-x.log"; echo "FAIL: no X server of the machine on :$n"; exit 1; }
done
exec {guard}<&-
machine_dimensions() { DISPLAY=:$n xdpyinfo | sed -n 's/^ *dimensions: *\([0-9x]*\) .*/\1/p'; }
machine_x=$(machine_dimensions)
# A number with no lock file in the machine's /tmp, for the server killed inside.
killed=$((n + 1))
while [ -e "/tmp/.X$killed-lock" ]; do killed=$((killed + 1)); done

# What the script does inside; it says what it found on its last line.
inner='source "$0/tests/common.sh"
n=$1 shared=$2 tmp=$3 killed=$4 uid=$5
[ "$(id -u)" = "$uid" ] || { echo "runs as user $(id -u), not as $uid who started it"; exit 1; }
[ "$DISPLAY" = ":$n" ] || { echo "took $DISPLAY, not :$n beside the machine'\''s server"; exit 1; }
xdpyinfo | grep -q "dimensions: *1024x768 " || { echo "reached a server not its own on :$n"; exit 1; }
[ "$(cat "$shared")" = machine ] || { echo "the machine'\''s $shared is not read through"; exit 1; }
echo namespace >>"$shared"
made=$(mktemp)
[ "$(dirname "$made")" = "$tmp" ] || { echo "made $made, not in TMPDIR $tmp"; exit 1; }
Xvfb ":$killed" -nolisten tcp >/dev/null 2>&1 &
x=$!
if ! wait_for --while "$x" 10 "an X server on :$killed with its lock file" test -e "/tmp/.X$killed-lock"; then
    echo "no X server on :$killed inside"; exit 1
fi
kill -KILL "$x"
wait "$x" || true
echo inside'

# check WHO COMMAND-PREFIX...: runs on-x-display.sh with the inner script as WHO.
check() {
    local who=$1 out
    shift
    echo machine >"$shared"
    rm -rf "$work/tmp"
    mkdir "$work/tmp"
    [ "$who" = root ] || chown "$test_user" "$work/tmp"
    # Its output through a pipe of its own, which the scripts may open again as /dev/stderr.
    out=$("$@" bash -c '"$@" 2>&1 </dev/null | cat' - env TMPDIR="$work/tmp" KALVORO_DISPLAYS="$n" \
        "$work/tests/desktop/on-x-display.sh" bash -c "$inner" "$work" "$n" "$shared" "$work/tmp" \
        "$killed" "$("$@" id -u)") || true
    echo "as $who: $(tail -n 1 <<<"$out")"
    [ "$(tail -n 1 <<<"$out")" = inside ] || fail "as $who: $out"
    [ "$(tail -n 1 "$shared")" = namespace ] || fail "as $who: the machine's $shared was not written through"
    [ ! -e "/tmp/.X$killed-lock" ] || fail "as $who: the lock file of the X server killed inside is in the machine's /tmp"
    rm -f "/tmp/.X$killed-lock"
    machine_x_listens && [ "$(machine_dimensions)" = "$machine_x" ] ||
        fail "as $who: the machine's X server on :$n no longer answers as itself"
}

rows=0
if [ "$(id -u)" -eq 0 ]; then
    if unshare --mount --net true 2>/dev/null; then
        check root
        rows=$((rows + 1))
    else
        echo "as root: skipped, no mount and network namespace can be made here"
    fi
fi
if as_test_user unshare --user --map-root-user --mount --net true 2>/dev/null; then
    check "$test_user" as_test_user
    rows=$((rows + 1))
else
    echo "as $test_user: skipped, this machine makes no user namespace for an ordinary user"
fi
[ "$rows" -gt 0 ] || skip "no namespace can be made here"
exit "$failed"
