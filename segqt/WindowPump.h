#pragma once

#include "segcore/EventPump.h"

namespace segqt {

// Lets the window's pending events run. Once the window asked it to stop (it was closed), every
// later pump raises a run-time failure, so the routine under way closes its files and returns.
class WindowPump : public segcore::EventPump {
public:
    void Pump() override;
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

private:
    bool stopRequested_ = false;
};

} // namespace segqt
