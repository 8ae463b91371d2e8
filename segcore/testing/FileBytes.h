#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Files' contents as the tests write and read them.
namespace segcore::testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from position to position, so a misplaced byte shows.
Bytes Pattern(std::size_t length, std::uint32_t seed = 1);
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

} // namespace segcore::testing
