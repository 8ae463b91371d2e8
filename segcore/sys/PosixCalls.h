#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <liburing.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The plain system calls behind segcore/sys/SystemCalls.h, for both of its variants.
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
inline int Reserve(int fd, off_t from, off_t length) {
#ifdef FALLOC_FL_KEEP_SIZE
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, length);
#else
    (void)fd, (void)from, (void)length;
    errno = EOPNOTSUPP;
    return -1;
#endif
}
inline void AdviseSequential(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}
inline long FileSystemType(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 ? static_cast<long>(info.f_type) : 0;
}
inline ssize_t Read(int fd, void* bytes, std::size_t count) {
    return ::read(fd, bytes, count);
}
inline ssize_t Write(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}
inline int SyncFileRange(int fd, off_t from, off_t length, bool wait) {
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
// cachestat(2), Linux 6.5: the C library may not have it yet, and its number is the same on
// every architecture.
#ifdef SYS_cachestat
inline constexpr long Cachestat = SYS_cachestat;
#else
inline constexpr long Cachestat = 451;
#endif
inline int IsWrittenBack(int fd, off_t from, off_t length) {
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    } range{static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(length)};
    struct PageCounts {
        std::uint64_t cached;
        std::uint64_t dirty;
        std::uint64_t writeback;
        std::uint64_t evicted;
        std::uint64_t recentlyEvicted;
    } pages{};
    if (::syscall(Cachestat, fd, &range, &pages, 0) != 0) {
        return -1;
    }
    return pages.dirty == 0 && pages.writeback == 0 ? 1 : 0;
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
inline int OpenFileLimit(std::uint64_t* limit) {
    rlimit granted{};
    if (::getrlimit(RLIMIT_NOFILE, &granted) != 0) {
        return -1;
    }
    *limit = granted.rlim_cur == RLIM_INFINITY ? UINT64_MAX : granted.rlim_cur;
    return 0;
}

// CLOCK_MONOTONIC is never refused on Linux.
inline std::int64_t SteadyNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

inline io_uring flushRing{};
inline bool flushRingOpen = false;

// Only a kernel that takes a wait's time limit with the wait (Linux 5.11) is used: an older one
// needs a free entry for each limit, and has not every request the program hands it.
inline int FlushQueueOpen(unsigned entries) {
    if (const int error = io_uring_queue_init(entries, &flushRing, 0); error < 0) {
        errno = -error;
        return -1;
    }
    if ((flushRing.features & IORING_FEAT_EXT_ARG) == 0) {
        io_uring_queue_exit(&flushRing);
        errno = ENOSYS;
        return -1;
    }
    flushRingOpen = true;
    return 0;
}
// The tag of a request that was prepared and could not be handed over: a no-op in its place.
inline constexpr std::uint64_t WithdrawnTag = UINT64_MAX;

// Enters the kernel with what the queue holds; what io_uring_submit gives.
inline int FlushQueueEnter() {
    return io_uring_submit(&flushRing);
}
// Hands the kernel one request, made by `prepare` in a free entry of the queue, entering it with
// `enter` once. An entry stays in the ring until the kernel takes it, and the next entering would
// hand it over, whatever its descriptor names by then: one the kernel did not take is made a
// no-op, so that only requests whose handing over succeeded ever run.
template <typename Prepare, typename Enter>
inline int FlushQueueSubmitWith(std::uint64_t tag, Prepare prepare, Enter enter) {
    io_uring_sqe* sqe = io_uring_get_sqe(&flushRing);
    if (sqe == nullptr) {
        errno = EBUSY;
        return -1;
    }
    prepare(sqe);
    io_uring_sqe_set_data64(sqe, tag);
    const int submitted = enter();
    // The kernel takes entries in order, and this one is the last.
    if (submitted >= 0 && io_uring_sq_ready(&flushRing) == 0) {
        return 0;
    }
    io_uring_prep_nop(sqe);
    io_uring_sqe_set_data64(sqe, WithdrawnTag);
    errno = submitted < 0 ? -submitted : EAGAIN;
    return -1;
}
template <typename Enter = int (*)()>
inline int FlushQueueSubmit(int fd, bool whole, std::uint64_t tag, Enter enter = FlushQueueEnter) {
    return FlushQueueSubmitWith(
        tag,
        [&](io_uring_sqe* sqe) { io_uring_prep_fsync(sqe, fd, whole ? 0 : IORING_FSYNC_DATASYNC); },
        enter);
}
// The queue's request carries the length in 32 bits.
template <typename Enter = int (*)()>
inline int FlushQueueSubmitRangeWait(int fd, off_t from, off_t length, std::uint64_t tag,
                                     Enter enter = FlushQueueEnter) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (from < 0 || length < 0 || length > off_t{UINT32_MAX}) {
        errno = EINVAL;
        return -1;
    }
    return FlushQueueSubmitWith(
        tag,
        [&](io_uring_sqe* sqe) {
            io_uring_prep_sync_file_range(
                sqe, fd, static_cast<unsigned>(length), static_cast<std::uint64_t>(from),
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        },
        enter);
#else
    (void)fd, (void)from, (void)length, (void)tag, (void)enter;
    errno = ENOSYS;
    return -1;
#endif
}
// Each answer goes back to the caller as it comes, EINTR too: what to do with it, and how
// often to try again, is the caller's to decide, with the window's events run meanwhile.
inline int FlushQueueTake(int waitMilliseconds, std::uint64_t* tag, int* result) {
    io_uring_cqe* cqe = nullptr;
    int error = 0;
    if (waitMilliseconds > 0) {
        __kernel_timespec limit{waitMilliseconds / 1000, (waitMilliseconds % 1000) * 1'000'000L};
        error = io_uring_wait_cqe_timeout(&flushRing, &cqe, &limit);
    } else if (waitMilliseconds < 0) {
        error = io_uring_wait_cqe(&flushRing, &cqe);
    } else {
        error = io_uring_peek_cqe(&flushRing, &cqe);
    }
    if ((error == -EAGAIN && waitMilliseconds == 0) || (error == -ETIME && waitMilliseconds > 0)) {
        return 0;
    }
    if (error < 0) {
        errno = -error;
        return -1;
    }
    *tag = io_uring_cqe_get_data64(cqe);
    *result = cqe->res < 0 ? -cqe->res : 0;
    io_uring_cqe_seen(&flushRing, cqe);
    return 1;
}
// The ring is set up without IORING_SETUP_DEFER_TASKRUN, so the kernel posts each completion
// without the task entering it; only one that overflowed the ring waits in the kernel for an
// entry, which a queue that refuses entry cannot make.
inline int FlushQueueTakePosted(int waitMilliseconds, std::uint64_t* tag, int* result) {
    if (io_uring_cq_ready(&flushRing) == 0) {
        if ((IO_URING_READ_ONCE(*flushRing.sq.kflags) & IORING_SQ_CQ_OVERFLOW) != 0) {
            errno = EOVERFLOW;
            return -1;
        }
        if (waitMilliseconds == 0) {
            return 0;
        }
        pollfd ring{flushRing.ring_fd, POLLIN, 0};
        if (::poll(&ring, 1, waitMilliseconds) < 0 && errno != EINTR && errno != ENOMEM) {
            return -1;
        }
        if (io_uring_cq_ready(&flushRing) == 0) {
            return 0;
        }
    }
    io_uring_cqe* cqe = nullptr;
    if (const int error = io_uring_peek_cqe(&flushRing, &cqe); error < 0) {
        errno = -error;
        return -1;
    }
    *tag = io_uring_cqe_get_data64(cqe);
    *result = cqe->res < 0 ? -cqe->res : 0;
    io_uring_cqe_seen(&flushRing, cqe);
    return 1;
}
inline void FlushQueueClose() {
    if (flushRingOpen) {
        io_uring_queue_exit(&flushRing);
        flushRingOpen = false;
    }
}

} // namespace segcore::posix
