// Clocks read in nanoseconds.
#pragma once

#include <cstdint>

namespace vrk::platform {

// The system real-time (wall) clock: nanoseconds since 1970. It can jump when the system
// clock is set.
int64_t RealTimeNanoseconds();

}  // namespace vrk::platform
