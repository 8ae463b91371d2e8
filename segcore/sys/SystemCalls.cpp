// The programs' system calls, but those that put what was written on the device
// (DeviceCalls.cpp), which the benchmark can switch off.
#include "segcore/sys/SystemCalls.h"

#include "segcore/sys/PosixCalls.h"

namespace segcore::system {

int Stat(const char* path, struct stat* info) {
    return posix::Stat(path, info);
}
int Fstat(int fd, struct stat* info) {
    return posix::Fstat(fd, info);
}
int Open(const char* path, int flags) {
    return posix::Open(path, flags);
}
int Ftruncate(int fd, off_t length) {
    return posix::Ftruncate(fd, length);
}
int Reserve(int fd, off_t from, off_t length) {
    return posix::Reserve(fd, from, length);
}
void AdviseSequential(int fd) {
    posix::AdviseSequential(fd);
}
long FileSystemType(int fd) {
    return posix::FileSystemType(fd);
}
ssize_t Read(int fd, void* bytes, std::size_t count) {
    return posix::Read(fd, bytes, count);
}
ssize_t Write(int fd, const void* bytes, std::size_t count) {
    return posix::Write(fd, bytes, count);
}
int Close(int fd) {
    return posix::Close(fd);
}
int OpenFileLimit(std::uint64_t* limit) {
    return posix::OpenFileLimit(limit);
}
std::int64_t SteadyNanoseconds() {
    return posix::SteadyNanoseconds();
}

} // namespace segcore::system
