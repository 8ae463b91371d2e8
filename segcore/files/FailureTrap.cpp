#include "segcore/files/FailureTrap.h"

#include "segcore/files/FileServices.h"
#include "segcore/report/RuntimeFailure.h"

#include <new>

namespace segcore {
namespace {

std::string lastReason;
int runsUnderWay = 0;

std::string Quoted(const std::string& file) {
    return "'" + file + "'";
}

// "another split of 'F'"; "another split" where the file could not be kept.
std::string Other(const RunWords& words, const std::string& file) {
    const std::string run = words.run;
    return file.empty() ? run : run + " " + words.onFile + " " + Quoted(file);
}

} // namespace

RunUnderWay::RunUnderWay() noexcept {
    ++runsUnderWay;
}

RunUnderWay::~RunUnderWay() {
    --runsUnderWay;
}

ResultCode TrapFailure(const RunWords& words, const std::string& named) noexcept {
    try {
        try {
            throw;
        } catch (const RunsMet& met) {
            const std::string run = words.run;
            const std::string other = Other(words, met.file);
            lastReason = met.side == RunsMet::Side::Second
                             ? "cannot start a " + other + " while another " + run + " is under way"
                             : "the " + run + " was interrupted by another " + other;
        } catch (const RuntimeFailure& failure) {
            lastReason = failure.what();
        } catch (const std::bad_alloc&) {
            lastReason = "out of memory";
        } catch (...) {
            lastReason = "an unexpected internal failure";
        }
    } catch (...) {
        lastReason.clear(); // no memory left even for the reason
    }
    if (runsUnderWay > 1) {
        CloseAllFilesOfInterruptedRun(named);
    } else {
        CloseAllFiles();
    }
    return 4;
}

const std::string& LastFailureReason() noexcept {
    return lastReason;
}

} // namespace segcore
