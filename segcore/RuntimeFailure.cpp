#include "segcore/RuntimeFailure.h"

#include "segcore/FileServices.h"

#include <exception>
#include <new>

namespace segcore {
namespace {

std::string lastReason;

} // namespace

ResultCode TrapFailure() noexcept {
    try {
        try {
            throw;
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
