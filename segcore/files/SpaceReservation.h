#pragma once

#include "segcore/files/OpenFile.h"

#include <cstdint>

// Inside the file services (segcore/files/FileServices.h): the blocks reserved ahead of what is
// written (ReserveSpace), so that the file system lays a file out in long runs. Only a hint:
// once the file system refuses it, the writing goes on without.
namespace segcore {

// Plans the reservation of a file that will be `length` long, and makes its first step.
void PlanReservation(OpenFile& file, std::int32_t length) noexcept;
// Reserves the next step once what was written has used half of the last.
void ReserveAheadOf(OpenFile& file) noexcept;
// At the close: gives back the blocks reserved past what was written.
void GiveBackUnused(OpenFile& file) noexcept;

} // namespace segcore
