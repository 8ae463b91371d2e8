#include "segqt/ProgressBarSink.h"

#include <QProgressBar>

namespace segqt {

void ProgressBarSink::Report(int percent) {
    bar_.setValue(percent);
}

} // namespace segqt
