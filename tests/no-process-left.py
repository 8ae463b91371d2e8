#!/usr/bin/python3
"""no-process-left.py COMMAND...: runs COMMAND and fails when it leaves a process behind.

The guard is the child subreaper of everything COMMAND starts, so a server that a test forgot
(or that runuser or a daemon forked off) is handed to the guard when its parent ends, instead
of to init. COMMAND and all it starts carry a mark in their environment, so that a process
that is not below the guard (a session bus that a service manager started for a program, say)
is found too. Once COMMAND has ended, each process still below the guard or marked is named,
ended, and the guard exits 1; otherwise it exits with COMMAND's status.
"""
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
MARK = f"KALVORO_NO_PROCESS_LEFT={os.getpid()}.{time.monotonic_ns()}".encode()


def marked():
    """The live pids, other than this one, whose environment holds this run's mark."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if MARK not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] != "Z":
                    found.append(int(entry))
        except OSError:
            continue
    return found


def left_running():
    """The pids below this process or marked as this run's, each once."""
    return sorted(set(descendants()) | set(marked()))


def descendants():
    """The live pids below this process, read from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                # The name may hold spaces and parentheses: the fields follow the last ')'.
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z":
            parents[int(entry)] = int(fields[1])
    found = []
    below = {os.getpid()}
    while True:
        more = [pid for pid, parent in parents.items() if parent in below and pid not in below]
        if not more:
            return found
        found += more
        below.update(more)


def describe(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def reap():
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                return
        except ChildProcessError:
            return


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"cannot become a subreaper: {os.strerror(ctypes.get_errno())}", file=sys.stderr)
        return 1
    name, value = MARK.decode().split("=", 1)
    status = subprocess.call(sys.argv[1:], env=dict(os.environ, **{name: value}))
    # What ends on its own as its parent goes may take a moment.
    deadline = time.monotonic() + 5
    while True:
        reap()
        left = left_running()
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if not left:
        return status
    print("processes left running by the tests:", file=sys.stderr)
    for pid in left:
        print(f"  {pid} {describe(pid)}", file=sys.stderr)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in left_running():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        time.sleep(0.5)
        reap()
    return 1


if __name__ == "__main__":
    sys.exit(main())
