/*
 * Reads CLOCK_REALTIME and folds seconds and nanoseconds into one 64-bit nanosecond count.
 */
#include "platform/Clock.h"

#include <ctime>

namespace vrk::platform {

int64_t RealTimeNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace vrk::platform
