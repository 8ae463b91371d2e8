#pragma once

#include "segcore/report/ResultCode.h"

#include <string>

namespace segcore {

// How a routine names its runs to the user: "split" and "of" say "another split of '/a.mkv'".
struct RunWords {
    const char* run;
    const char* onFile;
};

// A routine under way, counted: one started inside another's pump is nested in it.
class RunUnderWay {
public:
    RunUnderWay() noexcept;
    ~RunUnderWay();
    RunUnderWay(const RunUnderWay&) = delete;
    RunUnderWay& operator=(const RunUnderWay&) = delete;
};

// A routine's trap, called in its catch (...): keeps the reason of the failure being handled
// (two runs that met told in `words`), closes every file and gives 4. A run nested in another
// (RunUnderWay) closes that one's files too, which then learns it was interrupted by a run on
// `named` (empty where the run had not got as far as the name).
ResultCode TrapFailure(const RunWords& words, const std::string& named) noexcept;

// A routine's body, run with its failures trapped: what the body returns, or TrapFailure's 4.
// The body names in `named` the file its run is said to be on ("another split of 'F'").
template <class Body> ResultCode RunTrapped(const RunWords& words, Body&& body) noexcept {
    const RunUnderWay run;
    std::string named;
    try {
        return body(named);
    } catch (...) {
        return TrapFailure(words, named);
    }
}

// Why the last routine that ended in 4 failed; empty before any did.
const std::string& LastFailureReason() noexcept;

} // namespace segcore
