// run-routine split PATH SIZE | run-routine join PATH
// Runs the split or the join on the given path as the window would, with the real system
// calls, and exits with its result code (printed too, with the failure's reason on a 4), for
// the tests on real devices.
#include "partcut/Module1.h"
#include "partjoin/Module1.h"
#include "segcore/files/FailureTrap.h"
#include "segcore/report/EventPump.h"
#include "segcore/report/ProgressSink.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Silent : segcore::ProgressSink, segcore::EventPump {
    void Report(int) override {}
    void Pump() override {}
};

} // namespace

int main(int argc, char* argv[]) {
    const std::string operation = argc > 1 ? argv[1] : "";
    Silent silent;
    std::int16_t count = 0;
    segcore::ResultCode code = 0;
    if (operation == "split" && argc == 4) {
        code = partcut::SplitIntoSegments(argv[2], std::atoi(argv[3]), silent, silent, count);
    } else if (operation == "join" && argc == 3) {
        code = partjoin::JoinSegments(argv[2], silent, silent, count);
    } else {
        std::fprintf(stderr, "usage: %s split PATH SIZE | %s join PATH\n", argv[0], argv[0]);
        return 64;
    }
    std::printf("%s: code %d, %d segments\n", operation.c_str(), code, code == 0 ? count : 0);
    if (code == 4) {
        std::printf("%s: %s\n", operation.c_str(), segcore::LastFailureReason().c_str());
    }
    return code;
}
