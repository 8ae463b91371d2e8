#pragma once

// The benchmark's calls are the programs' own, but those that put what was written on the
// device can be switched off, to time the copy by itself (SwitchedDeviceCalls.cpp).
namespace kalvoro::bench {

// For the rest of the program: writeback and flushes succeed without the device, and the
// kernel's queue of flushes is refused.
void LeaveTheDeviceAlone();

} // namespace kalvoro::bench
