#pragma once

#include "segcore/report/ProgressSink.h"

#include <chrono>

class QProgressBar;

namespace segqt {

// The window's progress bar as the routine's progress sink. A bar repaints itself at once for
// each new value, and a copy brings a new one a hundred times however short it is; so the bar
// takes a new value at most once per `interval` (and 100 at once), still far more often than
// the eye can tell, and Flush shows the last value reported.
class ProgressBarSink : public segcore::ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar& bar, std::chrono::steady_clock::duration interval =
                                                    std::chrono::milliseconds(40))
        : bar_(bar), interval_(interval), shown_(std::chrono::steady_clock::now() - interval) {}
    void Report(int percent) override;
    // Shows the last value reported, if the bar does not show it yet.
    void Flush();

private:
    QProgressBar& bar_;
    std::chrono::steady_clock::duration interval_;
    // The clock's epoch is the boot, so the first value would wait on a machine just started.
    std::chrono::steady_clock::time_point shown_;
    int pending_ = -1;
};

} // namespace segqt
