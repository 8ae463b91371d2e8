#pragma once

#include "segcore/testing/seam/FaultSeam.h"

#include <cerrno>
#include <functional>

namespace segcore::testing {

// The calls of one kind that a run makes, each to be failed in turn.
struct EveryCall {
    SystemCall kind = SystemCall::Any;
    int error = EIO;
    long least = 1;                     // a clean run makes this many at least
    const char* counted = "calls made"; // what a clean run making fewer says
    // Armed with each failure, and for the count: how the seam is to behave besides.
    std::function<void()> also = [] {};
};

// What a run with one call failed came to, the seam reset since.
struct FailedCall {
    long number;       // of the calls counted, from 1
    SystemCall failed; // the kind of the call that failed
    bool mustFail;     // else the failure was only a hint, and the run ends in 0 (MustFail)
};

// Counts the calls of `every.kind` that `clean` makes; then, for each of them in turn, runs
// `failing` with that call failed, resets the seam and hands `check` what came of it. `failing`
// may set up its input first: none of that goes through the seam. Checks that the failed call
// was made and that no file number is left open; the rest is the caller's. A fatal failure in
// any of them ends the loop.
void ForEveryCall(const EveryCall& every, const std::function<void()>& clean,
                  const std::function<void(long)>& failing,
                  const std::function<void(const FailedCall&)>& check);

} // namespace segcore::testing
