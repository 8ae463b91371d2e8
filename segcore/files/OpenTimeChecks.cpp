#include "segcore/files/OpenTimeChecks.h"

#include "segcore/report/Failure.h"
#include "segcore/sys/SystemCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>

namespace segcore {

namespace {

const char* Doing(int flags) {
    return (flags & O_EXCL) != 0 ? "cannot create" : "cannot open";
}

} // namespace

int OpenFlags(int flags) {
    return flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}

void FailOpen(const std::string& path, int flags, int error) {
    const char* doing = Doing(flags);
    if (error == ELOOP && (flags & O_NOFOLLOW) != 0) {
        Fail(doing, path, "the name is a symbolic link, which is not written through");
    }
    // What open() says of a FIFO nobody reads, a socket, or a device with no driver.
    if (error == ENXIO) {
        Fail(doing, path, "not a regular file");
    }
    Fail(doing, path, error);
}

// Writing never follows a symlink at the name (O_NOFOLLOW) and never goes into a file that has
// another name as well: either would write into a file that is not only the segment's. Only
// then is an existing file emptied for writing.
struct stat Judge(int fd, const std::string& path, int flags, Mode mode,
                  std::span<const OpenFile> files) {
    const char* doing = Doing(flags);
    // Nothing was written through a refused file's descriptor, so its close has nothing to
    // report beside the refusal.
    auto refuse = [&](const char* reason, int error) {
        (void)system::Close(fd);
        if (reason == nullptr) {
            Fail(doing, path, error);
        }
        Fail(doing, path, reason);
    };
    struct stat info;
    if (system::Fstat(fd, &info) != 0) {
        refuse(nullptr, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        refuse("not a regular file", 0);
    }
    for (const OpenFile& other : files) {
        if (other.mode != Mode::Closed && other.device == info.st_dev &&
            other.inode == info.st_ino) {
            refuse("the same file is open already", 0);
        }
    }
    if (mode == Mode::Writing && info.st_nlink > 1) {
        refuse("the file has another name as well (a hard link), so it is not written", 0);
    }
    if (mode == Mode::Writing && info.st_size != 0 && system::Ftruncate(fd, 0) != 0) {
        const int error = errno;
        (void)system::Close(fd); // as a refusal's: nothing was written through it
        Fail("cannot empty", path, error);
    }
    if (mode == Mode::Reading) {
        system::AdviseSequential(fd); // advice only: its failure changes nothing
    }
    return info;
}

long FileSystemTypes::Of(int fd, dev_t device) {
    if (deviceType_ < 0 || typedDevice_ != device) {
        deviceType_ = system::FileSystemType(fd);
        typedDevice_ = device;
    }
    return deviceType_;
}

void FitToFileSystem(OpenFile& file, long type) noexcept {
    file.writeback.flushWhileWriting = type != FUSE_SUPER_MAGIC;
    file.inMemory = type == TMPFS_MAGIC || type == RAMFS_MAGIC;
    // In memory there is no writeback to start or wait for, and FUSE file systems as sticks
    // are mounted (exfat-fuse, ntfs-3g, fusefat) hand each write to their daemon before it
    // returns: a hint, and the look at the range before its wait, would only walk the
    // file's pages.
    file.writeback.hinted = !file.inMemory && type != FUSE_SUPER_MAGIC;
}

} // namespace segcore
