#include "segcore/files/SpaceReservation.h"

#include "segcore/sys/SystemCalls.h"

#include <algorithm>

namespace segcore {

namespace {

// Blocks are reserved this far ahead of what is written, and again once half of that is used:
// long enough runs for the file system to lay the file out as one reserved whole would, yet no
// more than this is left reserved past a file's end by a run that no close ends (SIGKILL, a
// power cut).
constexpr off_t ReserveAhead = off_t{32} << 20;

} // namespace

void PlanReservation(OpenFile& file, std::int32_t length) noexcept {
    // In memory, reserving would only take the pages the writes take anyway, twice over.
    file.planned = file.inMemory ? 0 : length;
    ReserveAheadOf(file);
}

// Each step reserves only what the last did not: a file system may walk every page of the
// range it is given (tmpfs does), so a range from the file's start costs more at each step.
void ReserveAheadOf(OpenFile& file) noexcept {
    const off_t written = file.writeback.written;
    if (file.reserved >= file.planned || file.reserved - written >= ReserveAhead / 2) {
        return;
    }
    const off_t to = std::min(file.planned, written + ReserveAhead);
    if (system::Reserve(file.fd, file.reserved, to - file.reserved) == 0) {
        file.reserved = to;
    } else {
        file.planned = 0;
    }
}

void GiveBackUnused(OpenFile& file) noexcept {
    if (file.reserved > file.writeback.written) {
        // Reserved past the end (FALLOC_FL_KEEP_SIZE): this only frees those blocks, so its
        // failure changes no byte and no length.
        (void)system::Ftruncate(file.fd, file.writeback.written);
    }
}

} // namespace segcore
