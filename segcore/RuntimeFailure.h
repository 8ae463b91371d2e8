#pragma once

#include <stdexcept>
#include <string>

namespace segcore {

// Every failure inside the core that ends a routine with code 4.
class RuntimeFailure : public std::runtime_error {
public:
    explicit RuntimeFailure(const std::string& what) : std::runtime_error(what) {}
};

} // namespace segcore
