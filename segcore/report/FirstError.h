#pragma once

#include "segcore/report/Failure.h"

#include <cerrno>
#include <string>
#include <utility>

namespace segcore {

// The first failure of a run of steps that are all taken whatever fails: each later one is
// dropped, the first kept to report.
class FirstError {
public:
    void Keep(Failure failure) noexcept {
        if (!first_ && failure) {
            first_ = std::move(failure);
        }
    }
    // Keeps `error` (0 for none) met doing `doing` to `path`.
    void Keep(int error, const char* doing, const std::string& path) noexcept {
        if (!first_ && error != 0) {
            first_ = {doing, path, error};
        }
    }
    // For a call that gives 0, or -1 and errno.
    void Check(int result, const char* doing, const std::string& path) noexcept {
        if (result != 0) {
            Keep(errno, doing, path);
        }
    }
    // For a close: one that answers EINTR has let the descriptor go (Linux), so it is closed.
    void CheckClose(int result, const char* doing, const std::string& path) noexcept {
        if (result != 0 && errno != EINTR) {
            Keep(errno, doing, path);
        }
    }
    explicit operator bool() const noexcept { return static_cast<bool>(first_); }
    Failure& First() noexcept { return first_; }

private:
    Failure first_;
};

} // namespace segcore
