#pragma once

#include "segcore/ResultCode.h"

#include <stdexcept>
#include <string>

namespace segcore {

// Every failure inside the core that ends a routine with code 4. What it says names what was
// being done, to which file, and why: "cannot write '/data/src.002': No space left on device".
class RuntimeFailure : public std::runtime_error {
public:
    explicit RuntimeFailure(const std::string& what) : std::runtime_error(what) {}
};

// A routine's trap, called in its catch (...): keeps the reason of the failure being handled,
// closes every file and gives 4.
ResultCode TrapFailure() noexcept;

// Why the last routine that ended in 4 failed; empty before any did.
const std::string& LastFailureReason() noexcept;

} // namespace segcore
