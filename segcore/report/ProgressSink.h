#pragma once

namespace segcore {

// Receives the whole percentage, 0 to 100, of the operation under way.
struct ProgressSink {
    virtual ~ProgressSink() = default;
    virtual void Report(int percent) = 0;
};

} // namespace segcore
