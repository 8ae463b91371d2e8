#pragma once

#include "segcore/EventPump.h"

namespace segcore::testing {

// A pump with no events to run.
struct NullPump : EventPump {
    void Pump() override {}
};

} // namespace segcore::testing
