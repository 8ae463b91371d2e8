// faulty-device BACKING MOUNTPOINT
// Serves the file BACKING as MOUNTPOINT/disk, for a loop device to stand on, and fails its
// writes on demand: writing "ERRNO COUNT" into MOUNTPOINT/fault (ERRNO by name, EIO, or
// number) makes the next COUNT writes to the disk fail with that errno, as a device whose
// writes fail for a while; reading it tells how many writes failed so far. Each failed write
// is logged on stderr. Writing "room BYTES" makes it a device that runs out of room: it takes
// BYTES more bytes of writes, and then fails every write with ENOSPC ("room -1": room without
// end again). Runs in the foreground until unmounted.
#define FUSE_USE_VERSION 31

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* DiskName = "/disk";
constexpr const char* FaultName = "/fault";

int backing = -1;
int failWith = 0;    // the errno the next writes fail with
long failCount = 0;  // how many of them are still to fail
long failed = 0;     // writes failed so far
long long room = -1; // bytes the device takes before it runs out of room; -1 for no end

int ErrnoNamed(const std::string& name) {
    static const struct {
        const char* name;
        int value;
    } names[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EOPNOTSUPP", EOPNOTSUPP},
                 {"EINVAL", EINVAL}, {"EROFS", EROFS},   {"ENODATA", ENODATA}};
    for (const auto& known : names) {
        if (name == known.name) {
            return known.value;
        }
    }
    char* end = nullptr;
    const long value = std::strtol(name.c_str(), &end, 10);
    return end != name.c_str() && *end == '\0' && value > 0 ? static_cast<int>(value) : 0;
}

std::string FaultText() {
    return "failed " + std::to_string(failed) + "\n";
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, DiskName) == 0) {
        struct stat disk {};
        if (::fstat(backing, &disk) != 0) {
            return -errno;
        }
        info->st_mode = S_IFREG | 0600;
        info->st_nlink = 1;
        info->st_size = disk.st_size;
        return 0;
    }
    if (std::strcmp(path, FaultName) == 0) {
        info->st_mode = S_IFREG | 0600;
        info->st_nlink = 1;
        info->st_size = static_cast<off_t>(FaultText().size());
        return 0;
    }
    return -ENOENT;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    for (const char* name : {".", "..", DiskName + 1, FaultName + 1}) {
        fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    if (std::strcmp(path, DiskName) != 0 && std::strcmp(path, FaultName) != 0) {
        return -ENOENT;
    }
    // Every write reaches this process and its error the writer: no page cache between.
    file->direct_io = 1;
    return 0;
}

int Read(const char* path, char* bytes, std::size_t size, off_t at, fuse_file_info*) {
    if (std::strcmp(path, FaultName) == 0) {
        const std::string text = FaultText();
        if (at >= static_cast<off_t>(text.size())) {
            return 0;
        }
        const std::size_t n = std::min(size, text.size() - static_cast<std::size_t>(at));
        std::memcpy(bytes, text.data() + at, n);
        return static_cast<int>(n);
    }
    const ssize_t n = ::pread(backing, bytes, size, at);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char* path, const char* bytes, std::size_t size, off_t at, fuse_file_info*) {
    if (std::strcmp(path, FaultName) == 0) {
        char name[32] = {};
        long count = 0;
        const std::string text(bytes, size);
        if (std::sscanf(text.c_str(), "%31s %ld", name, &count) != 2) {
            return -EINVAL;
        }
        if (std::strcmp(name, "room") == 0 && count >= -1) {
            room = count;
            return static_cast<int>(size);
        }
        if (ErrnoNamed(name) == 0 || count < 0) {
            return -EINVAL;
        }
        failWith = ErrnoNamed(name);
        failCount = count;
        return static_cast<int>(size);
    }
    const bool noRoom = room >= 0 && static_cast<long long>(size) > room;
    if (failCount > 0 || noRoom) {
        const int error = noRoom ? ENOSPC : failWith;
        if (!noRoom) {
            --failCount;
        }
        ++failed;
        std::fprintf(stderr, "faulty-device: write of %zu bytes at %lld fails with %s\n", size,
                     static_cast<long long>(at), std::strerror(error));
        return -error;
    }
    if (room >= 0) {
        room -= static_cast<long long>(size);
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(backing, bytes + done, size - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int>(size);
}

int Truncate(const char* path, off_t, fuse_file_info*) {
    // The fault file takes its new text by writes alone; the disk keeps its size.
    return std::strcmp(path, FaultName) == 0 ? 0 : -EPERM;
}

int Fsync(const char* path, int, fuse_file_info*) {
    return std::strcmp(path, DiskName) == 0 && ::fdatasync(backing) != 0 ? -errno : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT\n", argv[0]);
        return 2;
    }
    backing = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (backing < 0) {
        std::fprintf(stderr, "faulty-device: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.truncate = Truncate;
    operations.fsync = Fsync;
    // Foreground and single-threaded: the test ends this process by its id, and the fault
    // counts writes in the order they come.
    char program[] = "faulty-device";
    char foreground[] = "-f";
    char single[] = "-s";
    char option[] = "-o";
    char name[] = "fsname=kalvoro-faulty-device";
    char* fuseArgs[] = {program, foreground, single, option, name, argv[2], nullptr};
    const int status = fuse_main(6, fuseArgs, &operations, nullptr);
    if (::close(backing) != 0 && status == 0) {
        return 1;
    }
    return status;
}
