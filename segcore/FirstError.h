#pragma once

#include <cerrno>

namespace segcore {

// The first failure of a run of steps that are all taken whatever fails: each later errno is
// dropped, the first kept to report.
class FirstError {
public:
    // Keeps `error` (0 for none) unless a failure is kept already.
    void Keep(int error) noexcept {
        if (error_ == 0) {
            error_ = error;
        }
    }
    // For a call that gives 0, or -1 and errno.
    void Check(int result) noexcept {
        if (result != 0) {
            Keep(errno);
        }
    }
    int Error() const noexcept { return error_; }

private:
    int error_ = 0;
};

} // namespace segcore
