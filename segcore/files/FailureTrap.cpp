#include "segcore/files/FailureTrap.h"

#include "segcore/files/FileServices.h"
#include "segcore/report/RuntimeFailure.h"

#include <new>

namespace segcore {
namespace {

std::string lastReason;

std::string Quoted(const std::string& file) {
    return "'" + file + "'";
}

} // namespace

ResultCode TrapFailure(const RunWords& words) noexcept {
    try {
        try {
            throw;
        } catch (const RunsMet& met) {
            const std::string run = words.run;
            const std::string other = run + " " + words.onFile + " " + Quoted(met.file);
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
    CloseAllFiles();
    return 4;
}

const std::string& LastFailureReason() noexcept {
    return lastReason;
}

} // namespace segcore
