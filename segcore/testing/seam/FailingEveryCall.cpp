#include "segcore/testing/seam/FailingEveryCall.h"

#include "segcore/testing/fixtures/FolderState.h"

#include <gtest/gtest.h>
#include <string>

namespace segcore::testing {

void ForEveryCall(const EveryCall& every, const std::function<void()>& clean,
                  const std::function<void(long)>& failing,
                  const std::function<void(const FailedCall&)>& check) {
    FaultSeam::Reset();
    FaultSeam::CountCalls(every.kind);
    every.also();
    clean();
    const long calls = FaultSeam::Calls();
    FaultSeam::Reset();
    if (::testing::Test::HasFatalFailure()) {
        return; // the clean run did not end as it must
    }
    ASSERT_GE(calls, every.least) << every.counted;

    for (long k = 1; k <= calls; ++k) {
        SCOPED_TRACE("failing call kind " + std::to_string(static_cast<int>(every.kind)) +
                     ", number " + std::to_string(k) + ", errno " + std::to_string(every.error));
        FaultSeam::FailCall(k, every.error, every.kind);
        every.also();
        failing(k);
        const SystemCall failed = FaultSeam::Failed();
        FaultSeam::Reset();
        if (::testing::Test::HasFatalFailure()) {
            return; // as an ASSERT in the loop would end it
        }
        if (every.kind == SystemCall::Any) {
            EXPECT_NE(failed, SystemCall::Any) << "the call was made";
        } else {
            EXPECT_EQ(failed, every.kind);
        }
        EXPECT_FALSE(AnyFileNumberOpen());
        check({k, failed, FaultSeam::MustFail(failed)});
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

} // namespace segcore::testing
