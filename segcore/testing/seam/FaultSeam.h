#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// The tests' variant of the system calls beneath the file services (segcore/sys/SystemCalls.h):
// counts the calls, can make a chosen one fail as the kernel would, and knows which files are
// open. Only test binaries link it.
namespace segcore {

enum class SystemCall {
    Any,
    Stat,
    Fstat,
    Open,
    Ftruncate,
    Reserve,
    Read,
    Write,
    WriteBack,        // starts writeback of a range
    WaitForWriteBack, // waits for a range's writeback to finish
    Fdatasync,
    Fsync,
    Close,
    FlushQueueOpen, // refused: the flushes are made one by one instead
    FlushSubmit,    // entering the queue with a flush: refused, the flushes are made one by one
    FlushDone       // the result of a flush the kernel made meanwhile
};

class FaultSeam {
public:
    // Restarts the count of calls of `kind` (every call for Any); the call numbered `call`
    // (from 1) fails with `error`.
    static void FailCall(long call, int error, SystemCall kind = SystemCall::Any);
    // As FailCall, but `times` calls in a row fail, from the one numbered `call`: a call that
    // is tried again at once meets the same answer.
    static void FailCalls(long call, long times, int error, SystemCall kind);
    // Restarts the count of calls of `kind` with none to fail.
    static void CountCalls(SystemCall kind = SystemCall::Any);
    // Puts back all that a test armed and every record: the count with no failure armed, the
    // files durable again on ext4, the queue granted. The descriptors open, the requests in the
    // queue and the clock stay as they are.
    static void Reset();
    // Written files are closed without waiting for the device, until the next Reset: for
    // measuring the copy alone.
    static void SkipDurability();
    // The kernel's queue of flushes is refused, until the next Reset: the flushes are made one
    // by one, with Fdatasync and Fsync.
    static void RefuseFlushQueue();
    // Whether this kernel grants the queue of flushes at all.
    static bool FlushQueueGranted();
    // Calls made since the last FailCall or Reset.
    static long Calls();
    // The kind of call that was failed since the last FailCall, Any while none was.
    static SystemCall Failed();
    // Whether a failure of `kind` must fail the operation: a reservation is only a hint, and
    // flushes are made one by one where their queue is refused, at its opening or when a
    // request cannot be handed to it.
    static bool MustFail(SystemCall kind) {
        return kind != SystemCall::Reserve && kind != SystemCall::FlushQueueOpen &&
               kind != SystemCall::FlushSubmit;
    }
    // Descriptors the file services hold open now.
    static int OpenFiles();
    // The clock moves only by what each wait for writeback is said to take: nothing, or `each`
    // until the next Reset. Each request handed to the kernel's queue is carried out at once and
    // comes back in the order it was handed over, but only to a wait: a look that does not wait
    // finds none done, and a wait takes one, unless told to time out (FlushWaitsTimeOut). So a run
    // starts the same ranges and makes the same calls and pumps as the last, however busy the
    // machine, and a test can play a slow device.
    static void WaitsTake(std::chrono::nanoseconds each);
    // The next `times` waits in the kernel's queue (for a flush, or for a range handed to it)
    // find none finished in time, until the next Reset.
    static void FlushWaitsTimeOut(int times);
    // A wait for a range in the kernel's queue is taken back only once nothing else is left
    // there, until the next Reset: the flushes handed over meanwhile, its file's too, come back
    // first.
    static void RangeWaitsComeBackLast();
    // Flushes in the kernel's queue are taken back only once nothing else is left there, the
    // latest first, until the next Reset: a file's flush made while it was written comes back
    // after the flush at its close. (Whatever the order, a request whose descriptor is closed
    // before it comes back fails with EBADF, as when the kernel gets to it only then.)
    static void FlushesComeBackLatestFirst();
    // Every file is found on a file system of `type` (linux/magic.h), until the next Reset;
    // else on ext4, wherever the test's folder lies.
    static void FilesOn(long type);
    // Every range is found written back by the time it is to be waited for, until the next
    // Reset; else none is.
    static void RangesFoundWrittenBack();
    // The lengths of the ranges whose writeback was started since the last FailCall or Reset.
    static std::vector<off_t> WriteBackLengths();
    // The ranges reserved since the last FailCall or Reset: where each starts, and its end.
    static std::vector<std::pair<off_t, off_t>> Reservations();
    // Entering the kernel's queue (handing it a request, or waiting for one back) fails with
    // `error` once `after` entries succeeded, `times` times in a row (below 0: for good), until
    // the next Reset. A request whose handing over failed is never carried out by the seam;
    // WithdrawnRequestsRun counts those the kernel ran all the same.
    static void QueueEnterFails(int error, long after, int times);
    // Entries of the kernel's queue that succeeded since the last Reset.
    static long QueueEntries();
    // The most requests the kernel's queue held at once (handed over, not taken back yet) since
    // the last Reset; and how many answers the queue last opened since then holds before they
    // overflow it, as the kernel set its ring up (0 while none was opened).
    static std::size_t MostRequestsUnderWay();
    static unsigned AnswersTheQueueHolds();
    static long WithdrawnRequestsRun();
    // What the kernel answers for the requests it took and had not given back when entering the
    // queue first fails (as QueueEnterFails armed it): as it made them, each with `error` (a
    // device's failure the request met), or nothing, ever: the answers are lost, and the ring
    // says so (it overflowed), or never posted, and every wait finds none (a kernel that posts
    // them only when entered). Until the next Reset; else as it made them.
    enum class OwedAnswer { AsMade, Failed, Lost, NeverPosted };
    static void AnswersOwedWhenRefused(OwedAnswer answer, int error = EIO);
    // The requests owed when entering the queue first failed since the last Reset, by what they
    // were: a file's flush (at its close), a folder's, a file's flush while it is written (more
    // was written to it after), a wait for a range.
    enum class Request { FileFlush, FolderFlush, FlushWhileWriting, RangeWait };
    static std::vector<Request> OwedWhenRefused();
    // A flush that the program was told is done, by the queue or by the call it made: of which
    // file, and whether of everything (fsync) or of the data (fdatasync).
    struct Flushed {
        dev_t device;
        ino_t inode;
        bool whole;
    };
    // The flushes done since the last Reset.
    static std::vector<Flushed> Flushes();
};

} // namespace segcore
