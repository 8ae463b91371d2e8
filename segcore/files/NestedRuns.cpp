#include "segcore/files/NestedRuns.h"

#include "segcore/report/RuntimeFailure.h"

namespace segcore {

void NestedRuns::Refuse(const std::string& path) {
    intruded_ = true;
    intruder_ = path;
    // A second run started inside the first: the user is told which file it wanted.
    throw RunsMet(RunsMet::Side::Second, path);
}

void NestedRuns::FailedInside(const std::string& path) noexcept {
    try {
        intruder_ = path;
    } catch (...) {
        intruder_.clear(); // the other run is told it was interrupted, not by which file
    }
}

void NestedRuns::FailIfDropped(const OpenFile& file) const {
    if (file.dropped) {
        throw RunsMet(RunsMet::Side::First, intruder_);
    }
}

void NestedRuns::FailIfInterrupted(const OpenFile& file) const {
    if (file.orphaned && file.orphanError) {
        Fail(file.orphanError);
    }
    if (file.orphaned) {
        throw RunsMet(RunsMet::Side::First, intruder_);
    }
}

void MarkOrphaned(OpenFile& file, bool inside, Failure failed) noexcept {
    file.orphaned = inside;
    file.orphanError = inside ? std::move(failed) : Failure{};
}

void MarkDropped(OpenFile& file, bool dropped) noexcept {
    file.orphaned = dropped;
    file.dropped = dropped;
}

Failure TakeOrphanError(OpenFile& file) noexcept {
    file.orphaned = false;
    return std::exchange(file.orphanError, {});
}

} // namespace segcore
