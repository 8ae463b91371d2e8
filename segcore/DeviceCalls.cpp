// The programs' calls that put what was written on the device: writeback, flushes and their
// queue in the kernel.
#include "segcore/PosixCalls.h"
#include "segcore/SystemCalls.h"

namespace segcore::system {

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
