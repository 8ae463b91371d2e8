// What goes through the kernel's queue of flushes once it is open, for the programs and the
// benchmark alike: whether it opens is DeviceCalls.cpp's.
#include "segcore/sys/PosixCalls.h"
#include "segcore/sys/SystemCalls.h"

#include <cstdint>

namespace segcore::system {

int FlushQueueSubmit(int fd, bool whole, std::uint64_t tag) {
    return posix::FlushQueueSubmit(fd, whole, tag);
}
int FlushQueueSubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t tag) {
    return posix::FlushQueueSubmitRangeWait(fd, from, length, tag);
}
int FlushQueueTake(int waitMilliseconds, std::uint64_t* tag, int* result) {
    return posix::FlushQueueTake(waitMilliseconds, tag, result);
}
int FlushQueueTakePosted(int waitMilliseconds, std::uint64_t* tag, int* result) {
    return posix::FlushQueueTakePosted(waitMilliseconds, tag, result);
}
void FlushQueueClose() {
    posix::FlushQueueClose();
}

} // namespace segcore::system
