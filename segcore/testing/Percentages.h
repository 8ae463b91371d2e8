#pragma once

#include "segcore/ProgressSink.h"

#include <vector>

namespace segcore::testing {

// Every percentage reported, each checked to lie in 0..100.
struct Percentages : ProgressSink {
    std::vector<int> seen;
    void Report(int percent) override;
};

} // namespace segcore::testing
