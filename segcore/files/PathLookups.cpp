#include "segcore/files/PathLookups.h"

#include "segcore/report/Failure.h"
#include "segcore/sys/SystemCalls.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace segcore {

const char* CheckedPath(const std::string& path) {
    if (const std::size_t nul = path.find('\0'); nul != std::string::npos) {
        Fail("cannot use", path.substr(0, nul) + "\\0" + path.substr(nul + 1),
             "the path holds a NUL byte");
    }
    return path.c_str();
}

bool MeansMissing(int error) {
    return error == ENOENT || error == ENOTDIR || error == EACCES;
}

std::int32_t LengthOf(const struct stat& info, const std::string& path) {
    if (info.st_size > INT32_MAX) {
        Fail("cannot use", path, "the file is longer than 2147483647 bytes");
    }
    return static_cast<std::int32_t>(info.st_size);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool FileExists(const std::string& path) {
    struct stat info;
    if (system::Stat(CheckedPath(path), &info) == 0) {
        return S_ISREG(info.st_mode);
    }
    const int error = errno;
    if (MeansMissing(error)) {
        return false;
    }
    Fail("cannot look up", path, error);
}

std::int32_t FileLength(const std::string& path) {
    struct stat info;
    if (system::Stat(CheckedPath(path), &info) != 0) {
        const int error = errno;
        Fail("cannot look up", path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        Fail("cannot use", path, "not a regular file");
    }
    return LengthOf(info, path);
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat a;
    struct stat b;
    for (auto [path, info] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
        if (system::Stat(CheckedPath(*path), info) != 0) {
            const int error = errno;
            if (MeansMissing(error)) {
                return false;
            }
            Fail("cannot look up", *path, error);
        }
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace segcore
