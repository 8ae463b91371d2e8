#pragma once

// A test seam beneath the file services: counts the system calls they make and can make a
// chosen one fail as the kernel would.
namespace segcore {

enum class SystemCall {
    Any,
    Stat,
    Fstat,
    Open,
    Ftruncate,
    Read,
    Write,
    WriteBack,
    Fdatasync,
    Fsync,
    Close
};

class FaultSeam {
public:
    // Restarts the count of calls of `kind` (every call for Any); the call numbered `call`
    // (from 1) fails with `error`.
    static void FailCall(long call, int error, SystemCall kind = SystemCall::Any);
    // Restarts the count with no failure armed, and the files durable again.
    static void Reset();
    // Written files are closed without waiting for the device, until the next Reset: for
    // measuring the copy alone.
    static void SkipDurability();
    // Calls made since the last FailCall or Reset.
    static long Calls();
};

} // namespace segcore
