#pragma once

#include "segcore/EventPump.h"

#include <functional>
#include <utility>

namespace segcore::testing {

// A pump that runs `action` once, at its `at`-th call (from 1): another program's move in the
// middle of an operation.
class ActAtPump : public EventPump {
public:
    ActAtPump(int at, std::function<void()> action) : at_(at), action_(std::move(action)) {}
    void Pump() override {
        if (++calls_ == at_) {
            action_();
        }
    }
    int Calls() const { return calls_; }

private:
    int at_;
    std::function<void()> action_;
    int calls_ = 0;
};

} // namespace segcore::testing
