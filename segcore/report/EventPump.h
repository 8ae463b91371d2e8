#pragma once

namespace segcore {

// One call lets every pending window event run, then returns. It may throw a RuntimeFailure
// to stop the operation (the window was closed); the routine's trap catches it.
struct EventPump {
    virtual ~EventPump() = default;
    virtual void Pump() = 0;
};

} // namespace segcore
