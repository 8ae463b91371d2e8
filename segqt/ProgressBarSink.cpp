#include "segqt/ProgressBarSink.h"

#include <QProgressBar>

namespace segqt {

void ProgressBarSink::Report(int percent) {
    if (percent == bar_.value() && pending_ < 0) {
        return;
    }
    pending_ = percent;
    const auto now = std::chrono::steady_clock::now();
    if (percent == 100 || now - shown_ >= interval_) {
        shown_ = now;
        Flush();
    }
}

void ProgressBarSink::Flush() {
    if (pending_ >= 0) {
        bar_.setValue(pending_);
        pending_ = -1;
    }
}

} // namespace segqt
