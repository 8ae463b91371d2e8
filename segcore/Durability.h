#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// Inside the file services: what puts the files they write on the device. Writeback of a file
// starts range by range as it is written, and the oldest ranges are waited for while too many
// are under way; a file whose number was closed waits, still open, for the commit that makes
// its bytes, the file system's record of them and its folder's entry durable together with
// the other waiting files.
namespace segcore {

// Where a file open for writing stands with its writeback.
struct WritebackState {
    off_t written = 0;  // bytes handed to the kernel
    off_t started = 0;  // writeback was started up to here
    bool hinted = true; // false once the file system refused the writeback hint
};

class Durability {
public:
    Durability();
    Durability(const Durability&) = delete;
    Durability& operator=(const Durability&) = delete;

    // Starts writeback of what the file at `fd` wrote since its last range, once that is a
    // range's worth or, at its close (`last`), whatever it is; then waits for the oldest
    // ranges of all files while too many are under way. Returns 0 or the errno of what failed.
    int StartWriteBack(int fd, WritebackState& file, bool last) noexcept;
    // Drops the ranges of a descriptor about to be closed without a commit, whose number may
    // come again.
    void Forget(int fd) noexcept;
    // Keeps a written file whose number was closed open until the commit.
    void Wait(int fd, std::string folder) noexcept;
    // Commits when it is due: when no number is open any more (`noneOpen`), so that the last
    // close of an operation vouches for all it wrote, or when many files wait. Returns 0 or
    // the first errno met.
    int CommitIfDue(bool noneOpen) noexcept;
    // Closes every waiting file and drops every range without waiting for the device: what
    // they belong to has failed.
    void Abandon() noexcept;

private:
    // A range whose writeback was started and not yet waited for, of a file still open.
    struct WritebackRange {
        int fd;
        off_t from;
        off_t length;
    };
    // Ranges under way, oldest first; room for one more than may wait.
    static constexpr std::size_t MostInFlight = 2;
    struct RangeQueue {
        std::array<WritebackRange, MostInFlight + 1> ranges;
        std::size_t first = 0;
        std::size_t count = 0;

        void Push(WritebackRange range) noexcept;
        WritebackRange Pop() noexcept;
    };
    // A written file whose number was closed, with the folder whose entry of it must be
    // durable too.
    struct Waiting {
        int fd;
        std::string folder;
    };

    int WaitForOldest() noexcept;
    int WaitForAll() noexcept;
    int Commit() noexcept;

    RangeQueue inFlight_;
    std::vector<Waiting> waiting_;
};

} // namespace segcore
