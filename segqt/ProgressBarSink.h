#pragma once

#include "segcore/ProgressSink.h"

class QProgressBar;

namespace segqt {

// The window's progress bar as the routine's progress sink.
class ProgressBarSink : public segcore::ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar& bar) : bar_(bar) {}
    void Report(int percent) override;

private:
    QProgressBar& bar_;
};

} // namespace segqt
