#include "segcore/testing/MachineAccess.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace segcore::testing {

namespace fs = std::filesystem;

void Deny(const fs::path& path, fs::perms allowed) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    fs::permissions(path, allowed);
}

void RestorePermissions(const TempDir& dir) {
    fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        if (!entry.is_symlink()) {
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add);
        }
    }
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

} // namespace segcore::testing
