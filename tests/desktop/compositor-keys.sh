# shellcheck shell=bash
# The keys, as a compositor's own keyboard presses them: one keyboard for the whole test, fed a
# line at a time through a FIFO, which answers once the compositor took the keys. The keyboards
# (remote-desktop-keys.py, fake_input_keys) take the FIFO of commands and that of answers.
# Sourced after processes.sh and common.sh.

# start_keyboard WORK KEYBOARD...: starts the keyboard, its FIFOs and log in WORK.
start_keyboard() {
    local work=$1
    shift
    mkfifo "$work/keys" "$work/keys-done"
    start_server "$work/keyboard.log" "$@" "$work/keys" "$work/keys-done"
    # Opened both ways, so that no open waits on a keyboard that ended.
    exec {to_keyboard}<>"$work/keys" {from_keyboard}<>"$work/keys-done"
}
# press COMMAND...: the keyboard's commands, as one line.
press() {
    local IFS=$'\t' answer=''
    echo "$*" >&"$to_keyboard"
    read -r -t "$(scaled 10)" -u "$from_keyboard" answer || true
    [ "$answer" = "done" ] || { fail "keys '$*' were not pressed: ${answer:-no answer}"; return 1; }
}
keys() { press key "$@"; }
type_text() { press type "$1"; }
