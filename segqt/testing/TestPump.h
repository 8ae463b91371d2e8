#pragma once

#include "segcore/testing/fixtures/ActAtPump.h"
#include "segqt/WindowPump.h"

#include <functional>
#include <utility>

namespace segqt::testing {

// A window's pump with a test's hand in it: counts its calls and can act inside the k-th,
// before the window's events run and the stop is checked.
class TestPump : public WindowPump {
public:
    TestPump() = default;
    TestPump(int k, std::function<void()> action) : act_(k, std::move(action)) {}
    int Calls() const { return act_.Calls(); }
    void Pump() override {
        act_.Pump();
        WindowPump::Pump();
    }

private:
    segcore::testing::ActAtPump act_{0, [] {}};
};

} // namespace segqt::testing
