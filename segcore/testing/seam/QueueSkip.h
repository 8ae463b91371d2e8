#pragma once

#include "segcore/testing/seam/FaultSeam.h"

#include <gtest/gtest.h>

// Skips the test where this kernel refuses the queue of flushes (io_uring): the calls it checks
// are never made there. A macro, as GTEST_SKIP returns from the test; the empty branch keeps an
// `else` after it from binding to the wrong `if`.
#define KALVORO_SKIP_WITHOUT_QUEUE()                                                               \
    if (::segcore::FaultSeam::FlushQueueGranted()) {                                               \
    } else                                                                                         \
        GTEST_SKIP() << "this kernel refuses the queue of flushes (io_uring)"
