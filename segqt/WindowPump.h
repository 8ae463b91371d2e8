#pragma once

#include "segcore/report/EventPump.h"
#include "segqt/CoarseClock.h"

#include <chrono>

namespace segqt {

// Lets the window's pending events run. Once asked to stop (the window was closed, or the program
// is ended by a signal), every later pump raises a run-time failure, so the routine under way
// closes its files and returns.
//
// A copy pumps twice per chunk, tens of thousands of times a second; asking the system for
// events each time would cost more than the copy. So the events run at most once per
// `interval`, far more often than the eye or hand can tell.
class WindowPump : public segcore::EventPump {
public:
    explicit WindowPump(
        std::chrono::steady_clock::duration interval = std::chrono::milliseconds(10))
        : interval_(interval), lastRun_(CoarseClock::now() - interval) {}

    void Pump() override;
    // `why` is the reason the routine's failure carries.
    void RequestStop(const char* why = "the window was closed") {
        stopRequested_ = true;
        why_ = why;
    }
    bool StopRequested() const { return stopRequested_; }

private:
    std::chrono::steady_clock::duration interval_;
    CoarseClock::time_point lastRun_; // so that the first pump runs the events
    bool stopRequested_ = false;
    const char* why_ = "";
};

} // namespace segqt
