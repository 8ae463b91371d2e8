#pragma once

#include "segcore/files/PathLookups.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The program's files. They and their durable engine (Durability.h) call the system only through
// the system-call seam (SystemCalls.h). Files are named by the program-wide numbers 1 and 2.
// Every failure is a RuntimeFailure that says what was being done, to which path, and why:
// "cannot write '/data/src.002': No space left on device".
namespace segcore {

struct EventPump;

using FileNumber = int;
inline constexpr FileNumber FirstFile = 1;
inline constexpr FileNumber SecondFile = 2;

// Every open takes only a regular file (whatever link led to it), never waits for a FIFO's
// other end, and refuses a file that is open under the other number already: so a file being
// read is never emptied by writing, whichever name reaches it.
void OpenForReading(FileNumber number, const std::string& path);
// Creates, or empties an existing file once it passed the checks above. It writes only into a
// file of the name's own: a symlink at the name is not followed, and a file that has another
// name as well (a hard link) is refused, so no other file is ever written through the name.
void OpenForWriting(FileNumber number, const std::string& path);
// Creates a file that must not exist yet; false, with nothing opened, when the name is taken
// (by any kind of entry, a dangling symlink included).
bool CreateForWriting(FileNumber number, const std::string& path);

// Reserves the blocks a file open for writing will take up to `length`, so that the file system
// lays it out in long runs; its length still grows only with what is written, and a close gives
// back what was not used. The blocks are taken a bounded step ahead of what is written, so that
// a run ended where no close can run leaves little reserved. Only a hint: where it cannot be
// had, the writing goes on without.
void ReserveSpace(FileNumber number, std::int32_t length);

// The length of an open file, taken now.
std::int32_t OpenFileLength(FileNumber number);

// Move exactly the bytes asked for; running out of input is a failure.
void ReadExact(FileNumber number, std::span<std::byte> bytes);
void WriteExact(FileNumber number, std::span<const std::byte> bytes);
// With `pump`, the window's events run while a wait for the device lasts (and the pump's
// failure ends the write).
void WriteExact(FileNumber number, std::span<const std::byte> bytes, EventPump& pump);

// Writes out what is pending and closes; the number is free afterwards even when this throws.
// A written file must be as it was written: as long as what was written (checked before each
// write too, so a file another program cut short never gets a hole), and still the file its
// name names. Files closed are made durable in groups while the next ones are written; a
// failure of that is reported by a later close. The close that leaves no number open waits
// until every file written since the last such close is on the device: its bytes, the file
// system's record of them, and its name. So the last close of an operation that succeeds
// vouches for all it wrote. With `pump`, the window's events run between the waits (and the
// pump's failure ends the close, as a failure of the close would).
void CloseFile(FileNumber number);
void CloseFile(FileNumber number, EventPump& pump);
// Closes every open number, keeping what was written as far as it can; never throws. It does
// not wait for the device: what it closes has failed already. Run inside the pump of an
// operation that holds the numbers (by one that found them taken), it closes that operation's
// files as its own close would and leaves what they wrote to its last close.
void CloseAllFiles() noexcept;
// The close-all of an operation on `path` started inside another's pump that did not find the
// numbers taken (it failed before it opened any): the other's files are closed as CloseAllFiles
// does, without being vouched for, and its next call, its close too, fails as interrupted.
void CloseAllFilesOfInterruptedRun(const std::string& path) noexcept;

} // namespace segcore
