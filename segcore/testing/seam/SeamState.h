#pragma once

#include "segcore/testing/seam/FaultSeam.h"

#include <cstddef>
#include <cstdint>
#include <linux/magic.h>
#include <map>
#include <set>
#include <sys/types.h>
#include <utility>
#include <vector>

// Everything the seam's fake kernel keeps, in one place: FaultSeam.cpp makes the calls,
// FakeFlushQueue.cpp the queue of flushes. Tests see it only through FaultSeam.h.
namespace segcore::seam {

// A request the fake queue carried out, kept until the program takes it back.
struct Completion {
    std::uint64_t tag;
    int result;
    bool rangeWait;
};

// A request owed when entering the queue first failed, and what it was.
struct Owed {
    std::uint64_t tag;
    FaultSeam::Request kind;
};

// The requests in the queue from its opening to its closing. Each is carried out as it is handed
// over and comes back only to a wait, in the order handed over (or as a test asks), so what a
// run takes at each look, and in which order, never depends on the machine.
struct Ring {
    std::vector<Completion> done;
    // The descriptor of each request handed over and not taken back by the program; and those
    // whose descriptor was closed meanwhile. The kernel looks a request's descriptor up only when
    // it gets to it, which may be after that close: such a request is taken to fail so.
    std::map<std::uint64_t, int> requestFds;
    std::set<std::uint64_t> closedUnder;
    std::set<std::uint64_t> withdrawn; // whose handing over failed
    std::set<std::uint64_t> lost;      // never to come back
    // The file each flush handed over is of.
    std::map<std::uint64_t, FaultSeam::Flushed> requestFiles;
};

// What the process holds whatever a test arms, so a reset keeps it: its descriptors, its queue's
// requests, and the clock the durable engine reads, which never goes back.
struct Held {
    std::set<int> openFiles;
    std::int64_t clock = 0;
    Ring ring;
};

// The count of calls that FailCall restarts, the failure it arms, and what the calls it counts
// did. Here and in SeamState every member has an initializer, as a reset names only some
// (-Wmissing-field-initializers).
struct Count {
    long made = 0;
    long failing = 0;     // the first call that fails, from 1; 0 for none
    long lastFailing = 0; // and the last
    int error = 0;
    SystemCall kind = SystemCall::Any;
    SystemCall failed = SystemCall::Any;
    std::vector<off_t> writeBackLengths{};
    std::vector<std::pair<off_t, off_t>> reservations{};
};

// How the queue answers, as a test armed it, and what it was seen to do.
struct QueueScript {
    bool refused = false;
    int waitsToTimeOut = 0;
    bool rangeWaitsLast = false;
    bool flushesLatestFirst = false;
    // Entering the queue, as a test armed it to fail.
    int enterError = 0;
    long enterAfter = 0;
    int enterFailuresLeft = 0;
    long entriesMade = 0;
    std::size_t mostUnderWay = 0; // the most requests held at once
    unsigned answersHeld = 0;     // the completion entries of the ring last opened
    long withdrawnRun = 0;        // requests withdrawn that came back all the same
    // What the requests owed at the first failed entry get, and what they were.
    FaultSeam::OwedAnswer owedAnswer = FaultSeam::OwedAnswer::AsMade;
    int owedError = 0;
    bool refusalSeen = false;
    std::vector<Owed> owedWhenRefused;
    std::set<std::uint64_t> writtenAfter; // requests of a file written to before they came back
};

// Held comes first: FaultSeam::Reset puts back everything else.
struct SeamState {
    Held held{};
    Count count{};
    bool durable = true;
    std::int64_t eachWait = 0;
    bool rangesWrittenBack = false;
    long fileSystemType = EXT4_SUPER_MAGIC;
    QueueScript queue{};
    std::vector<FaultSeam::Flushed> flushes{}; // what the program was told is durable
};

extern SeamState state;

// Counts a call of `kind`; true, with errno set, when it is the one to fail.
bool InjectFault(SystemCall kind);
// The file `fd` names, as a flush of it is recorded.
FaultSeam::Flushed FileOf(int fd, bool whole);
// The queue's part in a write and a close of `fd`.
void WrittenTo(int fd);
void ClosedUnder(int fd);

} // namespace segcore::seam
