#pragma once

#include "segcore/files/OpenFile.h"
#include "segcore/report/Failure.h"

// Inside the file services (segcore/files/FileServices.h): the checks that a file being
// written was not changed behind our back. Another program that cut it short or wrote to its
// end has put its own bytes among ours, or taken some away; one that removed or replaced its
// name leaves what a close would vouch for under no name. Each is a failure of the write.
namespace segcore {

// The length, once `LengthCheckEvery` more was written since it was last looked at; before a
// block is written out, so that a file cut short never gets a hole.
Failure CheckLengthWhenDue(OpenFile& file) noexcept;
// The open file is as long as what was written to it. One changed behind our back is not
// trimmed any more: that would cut off or fill in what the other program made of it.
Failure CheckLength(OpenFile& file) noexcept;
// The written file is still the one its name names, with all that was written: what its
// close vouches for is found under the name.
Failure CheckStillNamed(OpenFile& file) noexcept;

} // namespace segcore
