#pragma once

#include <cassert>
#include <utility>
#include <vector>

namespace segcore {

// Appends to a vector whose room its owner reserved at its construction, so that a noexcept
// caller never allocates (an allocation could only fail by ending the program). Whether the
// reservation was enough is checked in debug builds.
template <typename T> void PushWithinCapacity(std::vector<T>& into, T value) noexcept {
    assert(into.size() < into.capacity());
    into.push_back(std::move(value));
}

} // namespace segcore
