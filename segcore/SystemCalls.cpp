#include "segcore/SystemCalls.h"

#include "segcore/PosixCalls.h"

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
ssize_t Read(int fd, void* bytes, std::size_t count) {
    return posix::Read(fd, bytes, count);
}
ssize_t Write(int fd, const void* bytes, std::size_t count) {
    return posix::Write(fd, bytes, count);
}
int WriteBack(int fd, off_t from, off_t length, bool wait) {
    return posix::WriteBack(fd, from, length, wait);
}
int WrittenBack(int fd, off_t from, off_t length) {
    return posix::WrittenBack(fd, from, length);
}
int Fdatasync(int fd) {
    return posix::Fdatasync(fd);
}
int Fsync(int fd) {
    return posix::Fsync(fd);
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
int FlushQueueOpen(unsigned entries) {
    return posix::FlushQueueOpen(entries);
}
int FlushQueueSubmit(int fd, bool whole, std::uint64_t tag) {
    return posix::FlushQueueSubmit(fd, whole, tag);
}
int FlushQueueSubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t tag) {
    return posix::FlushQueueSubmitRangeWait(fd, from, length, tag);
}
int FlushQueueTake(int waitMilliseconds, std::uint64_t* tag, int* result) {
    return posix::FlushQueueTake(waitMilliseconds, tag, result);
}
void FlushQueueClose() {
    posix::FlushQueueClose();
}

} // namespace segcore::system
