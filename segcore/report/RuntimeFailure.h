#pragma once

#include "segcore/report/ResultCode.h"

#include <stdexcept>
#include <string>

namespace segcore {

// Every failure inside the core that ends a routine with code 4. What it says names what was
// being done, to which file, and why: "cannot write '/data/src.002': No space left on device".
class RuntimeFailure : public std::runtime_error {
public:
    explicit RuntimeFailure(const std::string& what) : std::runtime_error(what) {}
};

// Two runs of one program met over its file numbers: a second run, started from the window
// while the first ran (inside its pump), found a number it needs held (Second), and its trap
// closed the first one's files, which the first then finds closed (First). `file` is the one
// the second run wanted.
class RunsMet : public RuntimeFailure {
public:
    enum class Side { Second, First };
    RunsMet(Side side, const std::string& file);

    Side side;
    std::string file;
};

} // namespace segcore
