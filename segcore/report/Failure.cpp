#include "segcore/report/Failure.h"

#include "segcore/report/RuntimeFailure.h"

#include <cstring>

namespace segcore {

std::string Describe(const Failure& failure) {
    return std::string(failure.doing) + " '" + failure.path +
           "': " + (failure.reason != nullptr ? failure.reason : std::strerror(failure.error));
}

void Fail(const Failure& failure) {
    throw RuntimeFailure(Describe(failure));
}

void Fail(const char* doing, const std::string& path, int error) {
    Fail({doing, path, error});
}

void Fail(const char* doing, const std::string& path, const char* reason) {
    Fail({doing, path, 0, reason});
}

void Fail(const std::string& what) {
    throw RuntimeFailure(what);
}

} // namespace segcore
