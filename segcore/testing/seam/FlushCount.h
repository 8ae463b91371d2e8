#pragma once

#include "segcore/testing/seam/FaultSeam.h"

#include <filesystem>
#include <vector>

namespace segcore::testing {

// How many of `flushes` were of the file or folder at `path`, of everything (`whole`, as fsync)
// or of its data.
long TimesFlushed(const std::filesystem::path& path, bool whole,
                  const std::vector<FaultSeam::Flushed>& flushes);

} // namespace segcore::testing
