#include "segcore/testing/Percentages.h"

#include <gtest/gtest.h>

namespace segcore::testing {

void Percentages::Report(int percent) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    seen.push_back(percent);
}

} // namespace segcore::testing
