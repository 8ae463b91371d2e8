// Times one split or join, with a pump and sink that do nothing or with the window's own
// (Qt's event pump and a progress bar on screen), and reports its peak resident memory.
#include "partcut/Module1.h"
#include "partjoin/Module1.h"
#include "segcore/testing/NullPump.h"
#include "segcore/testing/NullSink.h"
#include "segqt/ProgressBarSink.h"
#include "segqt/WindowPump.h"

#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

int Usage() {
    std::fputs("usage: kalvoro_bench split|join null|qt|gaps PATH [SEGMENT-BYTES]\n", stderr);
    return 2;
}

// A pump with no events that notes the longest time between two of its calls: how long the
// window would go without running its events.
struct GapPump : segcore::EventPump {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    void Pump() override {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        return Usage();
    }
    const std::string operation = argv[1];
    const std::string pumpKind = argv[2];
    const std::string path = argv[3];
    if ((operation != "split" && operation != "join") ||
        (pumpKind != "null" && pumpKind != "qt" && pumpKind != "gaps") ||
        (operation == "split" && argc != 5)) {
        return Usage();
    }

    QApplication app(argc, argv);
    QProgressBar bar;
    bar.setRange(0, 100);
    segcore::testing::NullSink nullSink;
    segcore::testing::NullPump nullPump;
    segqt::ProgressBarSink barSink(bar);
    segqt::WindowPump windowPump;
    GapPump gapPump;
    segcore::ProgressSink& sink =
        pumpKind == "qt" ? static_cast<segcore::ProgressSink&>(barSink) : nullSink;
    segcore::EventPump& pump = pumpKind == "qt"     ? static_cast<segcore::EventPump&>(windowPump)
                               : pumpKind == "gaps" ? static_cast<segcore::EventPump&>(gapPump)
                                                    : nullPump;
    if (pumpKind == "qt") {
        bar.show();
        QCoreApplication::processEvents();
    }

    std::int16_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    gapPump.last = start;
    const segcore::ResultCode code =
        operation == "split"
            ? partcut::SplitIntoSegments(path, std::atoi(argv[4]), sink, pump, count)
            : partjoin::JoinSegments(path, sink, pump, count);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The time from the last pump to the end counts too: the last close waits for the device.
    gapPump.Pump();
    std::printf("seconds=%.6f maxrss_kib=%ld code=%d segments=%d longest_gap_ms=%.1f\n",
                seconds.count(), usage.ru_maxrss, code, count,
                std::chrono::duration<double, std::milli>(gapPump.longest).count());
    return code == 0 ? 0 : 1;
}
