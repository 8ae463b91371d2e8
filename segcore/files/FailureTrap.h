#pragma once

#include "segcore/report/ResultCode.h"

#include <string>

namespace segcore {

// How a routine names its runs to the user: "split" and "of" say "another split of '/a.mkv'".
struct RunWords {
    const char* run;
    const char* onFile;
};

// A routine's trap, called in its catch (...): keeps the reason of the failure being handled
// (two runs that met told in `words`), closes every file and gives 4.
ResultCode TrapFailure(const RunWords& words) noexcept;

// A routine's body, run with its failures trapped: what the body returns, or TrapFailure's 4.
template <class Body> ResultCode RunTrapped(const RunWords& words, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return TrapFailure(words);
    }
}

// Why the last routine that ended in 4 failed; empty before any did.
const std::string& LastFailureReason() noexcept;

} // namespace segcore
