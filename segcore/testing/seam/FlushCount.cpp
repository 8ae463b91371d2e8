#include "segcore/testing/seam/FlushCount.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace segcore::testing {

long TimesFlushed(const std::filesystem::path& path, bool whole,
                  const std::vector<FaultSeam::Flushed>& flushes) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return std::count_if(flushes.begin(), flushes.end(), [&](const FaultSeam::Flushed& f) {
        return f.device == info.st_dev && f.inode == info.st_ino && f.whole == whole;
    });
}

} // namespace segcore::testing
