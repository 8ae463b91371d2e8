// The programs' calls that put what was written on the device: writeback, flushes, and the
// opening of their queue in the kernel (what goes through it once open: FlushQueueCalls.cpp).
#include "segcore/sys/PosixCalls.h"
#include "segcore/sys/SystemCalls.h"

namespace segcore::system {

int SyncFileRange(int fd, off_t from, off_t length, bool wait) {
    return posix::SyncFileRange(fd, from, length, wait);
}
int IsWrittenBack(int fd, off_t from, off_t length) {
    return posix::IsWrittenBack(fd, from, length);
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

} // namespace segcore::system
