#pragma once

#include "segcore/files/OpenFile.h"

#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Inside the file services (segcore/files/FileServices.h): what an open judges once the file
// is open, so that a name swapped since any earlier look cannot slip past: what the name led
// to, whether it may be written, and the file system it lies on, which decides how its writing
// is made durable.
namespace segcore {

// Every open is made so that it never blocks (a FIFO would wait for its other end) and never
// takes a terminal.
int OpenFlags(int flags);

// Why an open of `path` with `flags` got no descriptor (`error`, its errno).
[[noreturn]] void FailOpen(const std::string& path, int flags, int error);

// Takes `fd`, just opened as `path` for `mode`, only as a regular file that is not open under
// any of `files` already; for writing, only a file of no other name, which it empties. Else
// `fd` is closed and the refusal thrown. What the file is, as found.
struct stat Judge(int fd, const std::string& path, int flags, Mode mode,
                  std::span<const OpenFile> files);

// The type of the file system on the device of the last file opened for writing, asked once
// per device and operation: on FUSE each look is a round trip to the daemon.
class FileSystemTypes {
public:
    long Of(int fd, dev_t device);
    // Another operation: another file system may be mounted with the number meanwhile.
    void Forget() noexcept { deviceType_ = -1; }

private:
    dev_t typedDevice_ = 0;
    long deviceType_ = -1; // below 0 until one is looked up in this operation
};

// How a file opened for writing on a file system of `type` is written and made durable.
void FitToFileSystem(OpenFile& file, long type) noexcept;

} // namespace segcore
