#pragma once

#include "segcore/files/OpenFile.h"
#include "segcore/report/Failure.h"

#include <string>
#include <utility>

// Inside the file services (segcore/files/FileServices.h): an operation started inside the
// pump of another that holds the numbers. The window's events run inside an operation's
// pump, so its button may start a second one there. The second is refused (RunsMet, its side
// Second) and its routine's trap closes every number; the first, whose files that closed,
// cannot go on (RunsMet, side First) and learns at its next call what the close met. A second
// that fails before any open closes the first's files too, unvouched: the first is told so.
namespace segcore {

class NestedRuns {
public:
    // An open of `path` found its number held: another operation runs, inside whose pump this
    // one was started. Throws what tells the user which file it wanted.
    [[noreturn]] void Refuse(const std::string& path);
    // Any call on a number: the intruder is noted only when the close-all is the next call.
    void Forget() noexcept { intruded_ = false; }
    // Whether the close-all now running is the intruder's, run inside the other's pump.
    bool CloseAllInside() noexcept { return std::exchange(intruded_, false); }

    // The close-all of an operation on `path` started inside another's pump, that failed before
    // it opened any number: the other's files are dropped (MarkDropped). A path that cannot be
    // kept is not named.
    void FailedInside(const std::string& path) noexcept;

    // A number that the close-all of an operation started inside this one's pump closed: this
    // operation cannot go on. What that close met on this file is said first.
    void FailIfInterrupted(const OpenFile& file) const;
    // The close of a number so closed: one dropped cannot vouch for what it wrote.
    void FailIfDropped(const OpenFile& file) const;

private:
    bool intruded_ = false;
    std::string intruder_; // what the operation that intruded last wanted to open
};

// The close-all marks what it closed: inside another's pump (`inside`), the number is that
// operation's, whose own close is to report `failed`; else nothing is left to report.
void MarkOrphaned(OpenFile& file, bool inside, Failure failed) noexcept;
// The close-all of an operation that failed inside another's pump before it opened any: what
// the number held is not vouched for (`dropped`), and its operation is told at its next call.
void MarkDropped(OpenFile& file, bool dropped) noexcept;
// The close of a number that the intruder's close-all closed already: what that close met.
Failure TakeOrphanError(OpenFile& file) noexcept;

} // namespace segcore
