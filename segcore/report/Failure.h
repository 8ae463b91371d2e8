#pragma once

#include <string>

namespace segcore {

// A step of the file services that failed: what was being done, to which file, and why (the
// errno, or a reason of the program's own).
struct Failure {
    const char* doing = ""; // "cannot write": the path follows
    std::string path;       // empty while only the descriptor is known
    int error = 0;
    const char* reason = nullptr; // in place of the errno's text
    int fd = -1;

    explicit operator bool() const noexcept { return error != 0 || reason != nullptr; }
};

// What a failure says to a user: "cannot write '/data/src.002': No space left on device".
std::string Describe(const Failure& failure);

// Ends the step with a RuntimeFailure that says `failure`.
[[noreturn]] void Fail(const Failure& failure);
[[noreturn]] void Fail(const char* doing, const std::string& path, int error);
[[noreturn]] void Fail(const char* doing, const std::string& path, const char* reason);
// A fault of the program itself, not of a file.
[[noreturn]] void Fail(const std::string& what);

} // namespace segcore
