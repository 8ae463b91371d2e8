#pragma once

#include "segcore/ProgressSink.h"

namespace segcore::testing {

// A progress sink that ignores every report.
struct NullSink : ProgressSink {
    void Report(int) override {}
};

} // namespace segcore::testing
