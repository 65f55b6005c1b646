// A steady clock for measuring intervals: never set, never jumps with the wall clock.
#pragma once

#include <cstdint>

namespace vrk::platform {

// Nanoseconds from an arbitrary fixed start (boot on Linux, the performance counter's origin
// on Windows).
int64_t MonotonicNanoseconds();

}  // namespace vrk::platform
