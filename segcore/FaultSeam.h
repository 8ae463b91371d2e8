#pragma once

// A test seam beneath the file services: counts the system calls they make and can make a
// chosen one fail as the kernel would.
namespace segcore {

class FaultSeam {
public:
    // Restarts the count; the call numbered `call` (from 1) fails with `error`.
    static void FailCall(long call, int error);
    // Restarts the count with no failure armed.
    static void Reset();
    // System calls made since the last FailCall or Reset.
    static long Calls();
};

} // namespace segcore
