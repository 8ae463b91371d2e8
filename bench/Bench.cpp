// Times one split or join, with a pump and sink that do nothing ("null"; "gaps" is the same) or
// with the window's own (Qt's event pump and a progress bar on screen), and notes the longest
// gap between pumps, the end included; or times another program (a peer), so that both sides
// are measured alike.
#include "bench/DeviceSwitch.h"
#include "partcut/Module1.h"
#include "partjoin/Module1.h"
#include "segcore/testing/fixtures/NullPump.h"
#include "segcore/testing/fixtures/NullSink.h"
#include "segqt/ProgressBarSink.h"
#include "segqt/WindowPump.h"

#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Usage() {
    std::fputs("usage: kalvoro_bench split|join null|qt|gaps PATH [SEGMENT-BYTES] [--no-flush]\n"
               "       kalvoro_bench time COMMAND [ARGS...]\n",
               stderr);
    return 2;
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double CpuSeconds(const rusage& usage) {
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Notes the longest time between two calls of the pump it passes them on to: how long the
// window would go without running its events.
struct GapPump : segcore::EventPump {
    explicit GapPump(segcore::EventPump& inner) : inner(inner) {}
    segcore::EventPump& inner;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    std::chrono::steady_clock::time_point longestEnded{}; // where in the run it was
    void Pump() override {
        Note();
        inner.Pump();
    }
    void Note() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last > longest) {
            longest = now - last;
            longestEnded = now;
        }
        last = now;
    }
};

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 where the kernel has none.
long StatusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + field.size());
        }
    }
    return -1;
}

// Resets the kernel's high-water mark of resident memory to what the process holds now
// (Linux 4.0), so that the mark after a run is that run's peak.
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Runs a peer's command and reports its wall and processor time as ours are reported.
int TimeCommand(char* argv[]) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        std::perror("kalvoro_bench");
        return 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("seconds=%.6f cpu=%.6f\n", seconds.count(), CpuSeconds(usage));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && std::strcmp(argv[1], "time") == 0) {
        return TimeCommand(argv + 2);
    }
    bool flush = true;
    if (argc > 1 && std::strcmp(argv[argc - 1], "--no-flush") == 0) {
        flush = false;
        --argc;
    }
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
    if (!flush) {
        kalvoro::bench::LeaveTheDeviceAlone(); // the copy alone, as the engine figures are
    }

    // The toolkit only where the window's pump and bar are measured: a run without them peaks
    // at the routine's own memory.
    const bool window = pumpKind == "qt";
    std::optional<QApplication> app;
    std::optional<QProgressBar> bar;
    std::optional<segqt::ProgressBarSink> barSink;
    segcore::testing::NullSink nullSink;
    segcore::testing::NullPump nullPump;
    segqt::WindowPump windowPump;
    if (window) {
        app.emplace(argc, argv);
        bar.emplace();
        bar->setRange(0, 100);
        barSink.emplace(*bar);
        // Shown and painted once before the clock starts: loading fonts is the program's
        // start, not its copy.
        bar->show();
        bar->repaint();
        QCoreApplication::processEvents();
    }
    segcore::ProgressSink& sink = window ? static_cast<segcore::ProgressSink&>(*barSink) : nullSink;
    // Timestamping a call costs some 20 ns, against a chunk's copy of microseconds: every kind
    // of pump is measured.
    GapPump pump(window ? static_cast<segcore::EventPump&>(windowPump) : nullPump);

    std::int16_t count = 0;
    const long residentBefore = ResetPeakMemory() ? StatusKib("VmRSS:") : -1;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    pump.last = start;
    const segcore::ResultCode code =
        operation == "split"
            ? partcut::SplitIntoSegments(path, std::atoi(argv[4]), sink, pump, count)
            : partjoin::JoinSegments(path, sink, pump, count);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // The time from the last pump to the end counts too: the last close waits for the device.
    pump.Note();
    const double gapMs = std::chrono::duration<double, std::milli>(pump.longest).count();
    const std::chrono::duration<double> gapAt = pump.longestEnded - start;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // What the run itself held at its peak, beyond the program and its libraries.
    const long peak = StatusKib("VmHWM:");
    const long runPeak = residentBefore < 0 || peak < 0 ? -1 : peak - residentBefore;
    std::printf("seconds=%.6f cpu=%.6f maxrss_kib=%ld run_peak_kib=%ld code=%d segments=%d "
                "longest_gap_ms=%.1f longest_gap_ended_s=%.3f\n",
                seconds.count(), CpuSeconds(usage) - CpuSeconds(before), usage.ru_maxrss, runPeak,
                code, count, gapMs, gapAt.count());
    return code == 0 ? 0 : 1;
}
