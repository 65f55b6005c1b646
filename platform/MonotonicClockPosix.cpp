/*
 * Reads CLOCK_MONOTONIC and combines seconds and nanoseconds into one 64-bit nanosecond count.
 */
#include "platform/MonotonicClock.h"

#include <ctime>

namespace vrk::platform {

int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace vrk::platform
