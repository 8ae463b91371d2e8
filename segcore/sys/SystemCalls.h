#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

// The system calls the file services and their durable engine make, each as the kernel gives
// it: -1 and errno on a failure. The programs link the plain calls (SystemCalls.cpp, target
// segcore_real_calls); tests a variant that can make any of them fail (segcore/testing,
// segcore_fault_seam). segcore/sys/CMakeLists.txt says how an executable chooses.
namespace segcore::system {

int Stat(const char* path, struct stat* info);
int Fstat(int fd, struct stat* info);
int Open(const char* path, int flags);
int Ftruncate(int fd, off_t length);
// Reserves the file's blocks from `from` for `length` bytes without changing its length.
int Reserve(int fd, off_t from, off_t length);
// Advice that the file is read from start to end.
void AdviseSequential(int fd);
// The type of the file system the file lies on, as statfs(2) names it (f_type, one of
// linux/magic.h), 0 where the kernel cannot tell.
long FileSystemType(int fd);
ssize_t Read(int fd, void* bytes, std::size_t count);
ssize_t Write(int fd, const void* bytes, std::size_t count);
// Starts writeback of a range; with `wait`, waits for it to finish first and after.
int SyncFileRange(int fd, off_t from, off_t length, bool wait);
// Whether the writeback of a range is over: 1 when none of its pages is dirty or being
// written, 0 when some is, -1 and errno when the kernel cannot tell (before Linux 6.5).
int IsWrittenBack(int fd, off_t from, off_t length);
int Fdatasync(int fd);
int Fsync(int fd);
int Close(int fd);
// How many descriptors the process may hold open (RLIMIT_NOFILE, UINT64_MAX for no limit).
int OpenFileLimit(std::uint64_t* limit);
// The steady clock, in nanoseconds: how long a wait for the device took.
std::int64_t SteadyNanoseconds();

// One queue of flushes that the kernel carries out while the program goes on (io_uring), for
// the program: opened for a run of writes, closed after. Opening it may be refused (an old
// kernel, a sandbox), and then the flushes are made one by one.
int FlushQueueOpen(unsigned entries);
// Hands the kernel a flush of `fd`: its data and what reading it back needs, as fdatasync, or
// with `whole` everything, as fsync. `tag` comes back with its completion. -1 and errno when
// entering the queue failed: then nothing of the request runs, ever (EINTR, EAGAIN and EBUSY
// say the kernel may take it later).
int FlushQueueSubmit(int fd, bool whole, std::uint64_t tag);
// Hands the kernel a wait for a range's writeback, as SyncFileRange with `wait` makes it; it comes
// back as a flush does, with its tag and its result.
int FlushQueueSubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t tag);
// Takes one finished flush or wait: 1 with its tag and its result (0 or an errno), 0 when none
// finished within `waitMilliseconds` (0: none is waited for; below 0: waits as long as it
// takes), -1 and errno when the queue failed (EINTR, EAGAIN and EBUSY: for the moment).
int FlushQueueTake(int waitMilliseconds, std::uint64_t* tag, int* result);
// Takes one finished flush or wait as FlushQueueTake does, but without entering the kernel (for a
// queue that refuses entry): what it posted is read from the ring, and a wait looks at the
// ring's descriptor. -1 and errno when what it still owes can no longer be had that way.
int FlushQueueTakePosted(int waitMilliseconds, std::uint64_t* tag, int* result);
// What was handed over and not taken goes on in the kernel, which looks each request's
// descriptor up only when it gets to it: a file closed before then is not flushed.
void FlushQueueClose();

} // namespace segcore::system
