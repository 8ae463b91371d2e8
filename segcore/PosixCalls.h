#pragma once

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The plain system calls behind segcore/SystemCalls.h, for both of its variants.
namespace segcore::posix {

inline int Stat(const char* path, struct stat* info) {
    return ::stat(path, info);
}
inline int Fstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}
inline int Open(const char* path, int flags) {
    return ::open(path, flags, 0666);
}
inline int Ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
inline int Reserve(int fd, off_t length) {
#ifdef FALLOC_FL_KEEP_SIZE
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
#else
    (void)fd, (void)length;
    errno = EOPNOTSUPP;
    return -1;
#endif
}
inline void AdviseSequential(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}
inline ssize_t Read(int fd, void* bytes, std::size_t count) {
    return ::read(fd, bytes, count);
}
inline ssize_t Write(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}
inline int WriteBack(int fd, off_t from, off_t length, bool wait) {
#ifdef SYNC_FILE_RANGE_WRITE
    const unsigned flags =
        wait ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER
             : SYNC_FILE_RANGE_WRITE;
    return ::sync_file_range(fd, from, length, flags);
#else
    (void)fd, (void)from, (void)length, (void)wait;
    errno = ENOSYS;
    return -1;
#endif
}
inline int Fdatasync(int fd) {
    return ::fdatasync(fd);
}
inline int Fsync(int fd) {
    return ::fsync(fd);
}
inline int Close(int fd) {
    return ::close(fd);
}

} // namespace segcore::posix
