#include "segqt/WindowPump.h"

#include "segcore/RuntimeFailure.h"

#include <QCoreApplication>

namespace segqt {

void WindowPump::Pump() {
    QCoreApplication::processEvents();
    if (stopRequested_) {
        throw segcore::RuntimeFailure("the window was closed");
    }
}

} // namespace segqt
