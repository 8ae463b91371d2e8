# shellcheck shell=bash
# Sourced by the scripts that run something as an ordinary user. Sets test_user; as root it is
# kalvoro-test (created when missing), whom permissions stop as they stop a real user; else the
# caller. as_test_user COMMAND... runs a command as that user.
if [ "$(id -u)" -eq 0 ]; then
    test_user=kalvoro-test
    if ! id "$test_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin "$test_user"
    fi
    as_test_user() { (cd / && runuser -u "$test_user" -- "$@"); }
else
    test_user=$(id -un)
    as_test_user() { "$@"; }
fi
