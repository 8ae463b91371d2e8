#include "bench/DeviceSwitch.h"
#include "segcore/sys/PosixCalls.h"
#include "segcore/sys/SystemCalls.h"

#include <cerrno>

namespace kalvoro::bench {
namespace {

bool deviceLeftAlone = false;

} // namespace

void LeaveTheDeviceAlone() {
    deviceLeftAlone = true;
}

} // namespace kalvoro::bench

namespace segcore::system {

using kalvoro::bench::deviceLeftAlone;

int SyncFileRange(int fd, off_t from, off_t length, bool wait) {
    return deviceLeftAlone ? 0 : posix::SyncFileRange(fd, from, length, wait);
}
int IsWrittenBack(int fd, off_t from, off_t length) {
    return posix::IsWrittenBack(fd, from, length);
}
int Fdatasync(int fd) {
    return deviceLeftAlone ? 0 : posix::Fdatasync(fd);
}
int Fsync(int fd) {
    return deviceLeftAlone ? 0 : posix::Fsync(fd);
}
// Refused, so that the flushes are made one by one, and skipped.
int FlushQueueOpen(unsigned entries) {
    if (deviceLeftAlone) {
        errno = ENOSYS;
        return -1;
    }
    return posix::FlushQueueOpen(entries);
}

} // namespace segcore::system
