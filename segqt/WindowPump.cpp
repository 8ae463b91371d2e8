#include "segqt/WindowPump.h"

#include "segcore/report/RuntimeFailure.h"

#include <QCoreApplication>

namespace segqt {

void WindowPump::Pump() {
    const auto now = CoarseClock::now();
    if (now - lastRun_ >= interval_) {
        lastRun_ = now;
        QCoreApplication::processEvents();
    }
    if (stopRequested_) {
        throw segcore::RuntimeFailure(why_);
    }
}

} // namespace segqt
