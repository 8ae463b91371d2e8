#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

// What a path names, looked up without opening it, and the checks every path the file services
// take goes through. Failures say what, which path and why, as the file services' do.
namespace segcore {

// True only for a regular file (a symlink to one counts). A missing path, a folder, a device,
// a path through a file or one we may not search are all "missing"; a malformed path
// (too long, a symlink loop, an embedded NUL) is a failure.
bool FileExists(const std::string& path);

// The length of a regular file; a failure when it does not fit a signed 32-bit count.
std::int32_t FileLength(const std::string& path);

// True when both paths name one existing file (same device and inode).
bool SameFile(const std::string& first, const std::string& second);

// The path as the system takes it; a failure when it holds a NUL byte, which would cut it short.
const char* CheckedPath(const std::string& path);
// What a look-up says when there is no file to use at the path.
bool MeansMissing(int error);
// The length of a regular file looked up as `path`; a failure past a signed 32-bit count.
std::int32_t LengthOf(const struct stat& info, const std::string& path);
// The folder whose entry names `path`.
std::string FolderOf(const std::string& path);

} // namespace segcore
